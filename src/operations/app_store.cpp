/*
 * Keeps the one store in a function-local static and reaches the program's boxes through it.
 */
#include "operations/app_store.h"

#include <QDebug>
#include <QString>

#include "record/survey_response.g.h"

store::Store& appStore() {
    static store::Store s;
    // The initializer of a local static runs once, even when several threads make the first call
    // together, so no caller gets the store before its adapter and log sink are set.
    static const bool ready = [] {
        s.registerAdapter(std::make_shared<SurveyResponseAdapter>(1));
        // The store's repair notices go to the debug log with the program's other lines.
        s.setLogSink([](std::string_view line) {
            qDebug().noquote() << QString::fromUtf8(line.data(),
                                                    static_cast<qsizetype>(line.size()));
        });
        return true;
    }();
    (void)ready;
    return s;
}

store::Box& surveyBox() { return appStore().box(boxes::kSurveyResponses, surveyResponseType()); }

store::Box& dynamicBox(const char* name) { return appStore().box(name); }

store::Box& ensureBoxOpen(store::Store& s, std::string_view name, store::BoxType type) {
    return s.isBoxOpen(name) ? s.box(name, type) : s.openBox(name, type);
}
