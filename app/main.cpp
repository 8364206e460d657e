// Korvalo: the process entry. It sets the application up, creates the one model and the window,
// and runs the event loop until the window closes.
#include "app/application.h"
#include "app/model.h"
#include "app/rootview.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    KorvaloApp::setUp();
    Model model;
    RootView window(model);
    window.show();
    return app.exec();
}
