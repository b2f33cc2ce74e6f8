/*
 * Creates the Qt application, then returns start-up's result as exit status.
 */
#include <QApplication>

#include "app/app_startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return runApplication(app, documentsDirectory());
}
