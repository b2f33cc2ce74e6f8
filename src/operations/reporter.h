#pragma once
// The one way an operation's messages reach the user: a message bar on the screen that
// started the work, only while that screen is still shown (still in its page stack).
// Once the user has left it, the work goes on and its messages are dropped, except its
// failures: those reach the user wherever they are.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/message_bar.h"
#include "ui/note_panel.h"

// Whether `context` is still shown: it exists and its page is still in a page stack (a
// widget outside any page counts while it is visible).
bool stillShown(const QWidget* context);

// Shows `text` on the screen `context` while it is still shown; otherwise nothing. The
// bar may carry an action button ("Open folder", "Details"); bars with a `tag` can be
// withdrawn together. UI thread only.
void report(const QPointer<QWidget>& context, const QString& text,
            const ui::MessageAction& action = {}, const QString& tag = {});
// Keeps `note` on the screen `context` (its note panel, else a message bar) while it is
// still shown; otherwise nothing. UI thread only.
void reportNote(const QPointer<QWidget>& context, const ui::Note& note);
// A failure (an error, work stopped): shown like report() while `context` is still shown,
// otherwise on the application's window where the user is now. UI thread only.
void reportFailure(const QPointer<QWidget>& context, const QString& text,
                   const ui::MessageAction& action = {}, const QString& tag = {});
// Withdraws the bars with `tag` that `context` was shown, waiting or shown. UI thread only.
void withdrawReports(const QPointer<QWidget>& context, const QString& tag);
