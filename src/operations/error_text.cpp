/*
 * Turns an exception into text for the user that is not empty, even when what() is.
 */
#include "operations/error_text.h"

namespace ops {

QString unknownErrorText() { return QStringLiteral("Unknown error."); }

QString errorText(const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? unknownErrorText() : text;
}

}  // namespace ops
