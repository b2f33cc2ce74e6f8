#include "record/student_name.h"

namespace student_name {

QString normalised(const QString& name) {
    // NFC first: a "Zoë" typed with a combining mark is the same name. simplified() trims
    // and turns every whitespace run into one space.
    return name.normalized(QString::NormalizationForm_C).simplified().toLower();
}

QString joined(OptionalText first, OptionalText middle, OptionalText last) {
    QString out;
    for (const auto* part : {&first, &middle, &last}) {
        if (!part->has_value()) continue;
        const QString t = (**part).trimmed();
        if (t.isEmpty()) continue;
        if (!out.isEmpty()) out += QLatin1Char(' ');
        out += t;
    }
    return out;
}

QString normalised(OptionalText first, OptionalText middle, OptionalText last) {
    return normalised(joined(first, middle, last));
}

QString displayName(const SurveyResponse& r) {
    return joined(r.firstName(), r.middleName(), r.lastName());
}

QString normalised(const SurveyResponse& r) {
    return normalised(r.firstName(), r.middleName(), r.lastName());
}

QString fullName(const QString& first, const QString& middle, const QString& last) {
    return (first + QLatin1Char(' ') + middle + QLatin1Char(' ') + last).trimmed();
}

}  // namespace student_name
