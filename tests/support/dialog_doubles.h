#pragma once
// The test doubles of ui's dialog seams (the open-file dialog, the saver into Downloads, the
// modal questions and notices), and the guard that installs one for as long as it lives.
// Header-only and for the Qt test programs alone: it brings in Qt Widgets through ui/.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs.h"
#include "ui/file_dialogs.h"

namespace testsupport {

inline void install(ui::FilePicker* picker) { ui::setFilePicker(picker); }
inline void install(ui::FileSaver* saver) { ui::setFileSaver(saver); }
inline void install(ui::Dialogs* dialogs) { ui::setDialogs(dialogs); }

// A double (or a real implementation) that is installed as the current one of its seam
// while it lives; once it is gone, the system's implementation is back. Takes the arguments
// of `Double`'s constructor. A test installs one double of a seam at a time.
template <class Double>
class Installed : public Double {
public:
    template <class... Args>
    explicit Installed(Args&&... args) : Double(std::forward<Args>(args)...) {
        install(static_cast<Double*>(this));
    }
    ~Installed() override { install(static_cast<Double*>(nullptr)); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
};

// Answers every confirmation with the preset answer and closes every notice at once,
// keeping what was asked. `whileShown`, when set, runs where the dialog would be up.
class PresetDialogs : public ui::Dialogs {
public:
    explicit PresetDialogs(bool preset = false) : answer(preset) {}
    bool confirm(QWidget*, const ui::Confirmation& c) override {
        asked.push_back(c);
        if (whileShown) whileShown();
        return answer;
    }
    void inform(QWidget*, const ui::Notice& n) override {
        notices.push_back(n);
        if (whileShown) whileShown();
    }

    bool answer;
    std::vector<ui::Confirmation> asked;
    std::vector<ui::Notice> notices;
    std::function<void()> whileShown;
};

}  // namespace testsupport
