// Writes the manual page and the bash completion of quarrow-cli, made from
// its help texts; run by the build.
#include "cli/help_documents.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

bool writeFile(const QString& name, const QString& text) {
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "quarrow-cli-docs: cannot write %s\n", qPrintable(name));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: quarrow-cli-docs MANUAL_PAGE COMPLETION_SCRIPT\n");
        return 2;
    }
    const bool written = writeFile(QString::fromLocal8Bit(argv[1]), quarrow::cli::ManualPage()) &&
                         writeFile(QString::fromLocal8Bit(argv[2]), quarrow::cli::CompletionScript());
    return written ? 0 : 1;
}
