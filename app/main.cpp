#include "app/Mainunit1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("T728K_01_Upl"));
    Tmainform form;
    mainform = &form;
    form.show();
    application.exec();
    return 0;
}
