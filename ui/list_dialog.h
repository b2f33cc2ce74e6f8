#pragma once
// The list behind an import's closing message: every failed row that was kept, with its
// file, row number, error and text.

#include <QString>
#include <QStringList>

class QWidget;

// One entry per line of `lines` (an entry may hold a line break). Opens beside `parent`,
// without blocking; closes with its button or Escape.
void showImportDetails(QWidget* parent, const QStringList& lines);
