#include "app/Console.h"

#include <utility>

#include "devices/DeviceTree.h"
#include "transport/PaymentControl.h"
#include "transport/SspiLibrary.h"

CConsole::CConsole(COperator& op, OstravelpinConfig config, std::filesystem::path workDir)
    : m_operator(op),
      m_config(std::move(config)),
      m_workDir(std::move(workDir)),
      m_deviceTree(std::make_unique<CDeviceTree>()) {}

CConsole::~CConsole() = default;

void CConsole::SetPaymentControl(std::unique_ptr<CPaymentControl> control) { m_paymentControl = std::move(control); }

void CConsole::SetSspiLibrary(std::unique_ptr<CSspiLibrary> library) { m_sspi = std::move(library); }

CDeviceTree& CConsole::DeviceTree() { return *m_deviceTree; }
