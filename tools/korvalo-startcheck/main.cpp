// korvalo-startcheck: whether `korvalo`, started with these arguments in this environment, would
// open its window. It judges them with the program's own code and opens nothing: status 0 when the
// program would go on to its window, 1 when it would end at once (with its answer to --help or
// --version, or its line about a mistake on the command line or a display it cannot reach, which
// this tool does not print: the program itself says it). scripts/run asks it first, so that the
// demo data is set up and mentioned only for a program that starts.
//
//   korvalo-startcheck [ARGUMENT...]
#include "window/application.h"

#include <QProcessEnvironment>
#include <QStringList>

int main(int argc, char** argv)
{
    QStringList arguments{QStringLiteral("korvalo")};
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const KorvaloApp::Invocation asked = KorvaloApp::invocation(arguments, environment);
    return !asked.exit && KorvaloApp::reachDisplay(asked, environment).failure.isEmpty() ? 0 : 1;
}
