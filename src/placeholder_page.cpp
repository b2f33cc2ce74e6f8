/*
 * Builds a titled page whose body is a bare, empty widget.
 */
#include "placeholder_page.h"

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent)
    : ui::Page(title, parent) {
    setBody(new QWidget);
}
