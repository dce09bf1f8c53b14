#include "ui/ConsoleApp.h"

#include "app/BuildInfo.h"
#include "app/Config.h"
#include "ui/ConsoleDlg.h"
#include "ui/Latin1.h"
#include "ui/QtOperator.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstring>
#include <filesystem>
#include <iostream>

namespace {

constexpr const char* kOrganisation = "Ostravelpin";
constexpr const char* kApplication = "Ostravelpin";
constexpr const char* kConfigErrorTitle = "Ostravelpin";
constexpr const char* kConfigErrorPrefix = "The configuration cannot be used:\n";
constexpr int kConfigErrorExit = 2;
constexpr const char* kProgram = "ostravelpin";
constexpr const char* kUsage =
    "usage: ostravelpin [Qt options]\n"
    "       ostravelpin --version\n"
    "Opens the console window in the current directory.\n";

// --version and --help answer before Qt starts, so they work without a display.
bool AnswersWithoutWindow(int argc, char** argv) {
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

}  // namespace

int CConsoleApp::Run(int argc, char** argv) {
  if (AnswersWithoutWindow(argc, argv)) return 0;
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganisation));
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplication));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/ostravelpin/ostravelpin.xpm")));

  const std::filesystem::path workDir = std::filesystem::current_path();
  OstravelpinConfig config;
  try {
    config = LoadConfig(workDir, ExecutableDir());
  } catch (const std::exception& error) {
    // Starting on defaults would quietly send to hosts the operator did not configure.
    QMessageBox::critical(nullptr, QString::fromLatin1(kConfigErrorTitle),
                          QString::fromLatin1(kConfigErrorPrefix) + QString::fromLocal8Bit(error.what()));
    return kConfigErrorExit;
  }

  CQtOperator op;
  CConsoleDlg window(op, std::move(config), workDir);
  window.Initialise();  // a failed start-up still leaves a working window, without the control
  window.exec();
  window.Console().Shutdown();
  return 0;
}
