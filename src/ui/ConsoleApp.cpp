/*
 * Takes the process from the command line to a closed console window. --version and --help are
 * answered on standard output before any Qt object exists. After QApplication has taken its own
 * options, the rest are parsed, a --from-menu start moves into the menu working directory, and the
 * configuration is loaded. Each of these failures ends with exit code 2. Only after all of them
 * succeed is the window built, initialised, run modally and the console shut down.
 */
#include "ui/ConsoleApp.h"

#include "state/BuildInfo.h"
#include "state/Config.h"
#include "ui/ConsoleDlg.h"
#include "ui/Latin1.h"
#include "ui/QtOperator.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QStringList>

#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace {

constexpr const char* kOrganisation = "Ostravelpin";
constexpr const char* kApplication = "Ostravelpin";
constexpr const char* kConfigErrorTitle = "Ostravelpin";
constexpr const char* kConfigErrorPrefix = "The configuration cannot be used:\n";
constexpr const char* kWorkDirErrorPrefix = "No working directory for the console:\n";
// One exit code for every start-up failure: a bad argument, no usable working directory or an
// unusable configuration.
constexpr int kConfigErrorExit = 2;
constexpr const char* kProgram = "ostravelpin";
constexpr const char* kUsage =
    "usage: ostravelpin [--config FILE] [--from-menu] [Qt options]\n"
    "       ostravelpin --version\n"
    "Opens the console window in the current directory.\n"
    "  --config FILE  read this ostravelpin.conf instead of looking for one\n"
    "  --from-menu    work in $XDG_DATA_HOME/ostravelpin (default ~/.local/share/ostravelpin),\n"
    "                 made when missing; the desktop entry starts the window so\n";

// --version and --help answer before Qt starts, so they work without a display.
bool AnswersWithoutWindow(int argc, char** argv) {
  // Scans every argument, so --version or --help after other options still answers; whichever of
  // them comes first wins.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << kProgram << ' ' << kProjectVersion << '\n';
      return true;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage;
      return true;
    }
  }
  return false;
}

struct WindowOptions {
  std::optional<std::filesystem::path> config;
  bool fromMenu = false;
};

// The window's own options, after Qt has taken its own out; throws std::invalid_argument
// naming a bad one.
WindowOptions ParseWindowOptions(const QStringList& args) {
  WindowOptions options;
  // Starts at 1 to skip the program name; any leftover that is not one of the window's options is
  // an error.
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == QStringLiteral("--from-menu")) {
      options.fromMenu = true;
    } else if (arg == QStringLiteral("--config") && i + 1 < args.size() && !options.config) {
      options.config = std::filesystem::path(args[++i].toLocal8Bit().toStdString());
    } else {
      throw std::invalid_argument("unexpected argument " + arg.toLocal8Bit().toStdString() + " (try --help)");
    }
  }
  return options;
}

// No window exists yet, so the box has no parent; the exception text is read as local 8-bit.
void ShowStartError(const char* prefix, const std::exception& error) {
  QMessageBox::critical(nullptr, QString::fromLatin1(kConfigErrorTitle),
                        QString::fromLatin1(prefix) + QString::fromLocal8Bit(error.what()));
}

}  // namespace

int CConsoleApp::Run(int argc, char** argv) {
  if (AnswersWithoutWindow(argc, argv)) return 0;
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganisation));
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplication));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/ostravelpin/ostravelpin.xpm")));

  WindowOptions options;
  try {
    options = ParseWindowOptions(QCoreApplication::arguments());
  } catch (const std::invalid_argument& error) {
    std::cerr << kProgram << ": " << error.what() << '\n';
    return kConfigErrorExit;
  }
  if (options.fromMenu) {
    // A menu starts programs in a directory of its own choosing; the console's files belong
    // in the user's data directory instead.
    try {
      std::filesystem::current_path(MenuWorkingDirectory(ProcessEnvironment()));
    } catch (const std::exception& error) {
      ShowStartError(kWorkDirErrorPrefix, error);
      return kConfigErrorExit;
    }
  }

  // Read after the optional directory change, so with --from-menu the config search and the window
  // both get the menu directory.
  const std::filesystem::path workDir = std::filesystem::current_path();
  const std::filesystem::path exeDir = ExecutableDir();
  OstravelpinConfig config;
  try {
    config = LoadConfig(ConfigCandidates(options.config, workDir, exeDir, ProcessEnvironment()), exeDir);
  } catch (const std::exception& error) {
    // Starting on defaults would quietly send to hosts the operator did not configure.
    ShowStartError(kConfigErrorPrefix, error);
    return kConfigErrorExit;
  }

  CQtOperator op;
  CConsoleDlg window(op, std::move(config), workDir);
  window.Initialise();  // a failed start-up still leaves a working window, without the control
  window.exec();
  // Runs after exec returns while the window and its console still exist; the window's destructor
  // later unhooks it from the operator.
  window.Console().Shutdown();
  return 0;
}
