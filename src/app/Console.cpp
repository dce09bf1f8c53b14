#include "app/Console.h"

#include <utility>

CConsole::CConsole(COperator& op, OstravelpinConfig config, std::filesystem::path workDir)
    : m_operator(op), m_config(std::move(config)), m_workDir(std::move(workDir)) {}

CConsole::~CConsole() = default;
