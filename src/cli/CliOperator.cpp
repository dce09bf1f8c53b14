#include "cli/CliOperator.h"

#include "script/ScriptRunner.h"

namespace {

constexpr const char* kMessageTitle = "message";
constexpr const char* kReviewTitle = "Edit Request";
constexpr const char* kReceiptTitle = "Receipt Info";
constexpr const char* kSignatureTitle = "signature";
constexpr const char* kDevicesInfoTitle = "Get Devices Info Result";

enum class Program { Gift, FoodStamp, CashBenefit, Fsa, FsaVoid, Loyalty };

struct PickerButton {
  int id;
  const char* tranCode;
  Program program;
};

// The picker's buttons by control id.
constexpr PickerButton kPickerButtons[] = {
    {1059, "EMVIssue", Program::Gift},          {1004, "EMVSale", Program::Gift},
    {1005, "EMVReturn", Program::Gift},         {1060, "EMVVoidIssue", Program::Gift},
    {1007, "EMVVoidSale", Program::Gift},       {1032, "EMVVoidReturn", Program::Gift},
    {1061, "EMVCashOut", Program::Gift},        {1062, "EMVBalance", Program::Gift},
    {1074, "SaleByRecordNo", Program::Gift},    {1069, "VoidSaleByRecordNo", Program::Gift},
    {1127, "ReturnByRecordNo", Program::Gift},  {1070, "VoidReturnByRecordNo", Program::Gift},
    {1006, "EMVSale", Program::FoodStamp},      {1008, "EMVReturn", Program::FoodStamp},
    {1066, "EMVBalance", Program::FoodStamp},   {1065, "EMVVoucher", Program::FoodStamp},
    {1009, "EMVSale", Program::CashBenefit},    {1010, "EMVReturn", Program::CashBenefit},
    {1068, "EMVBalance", Program::CashBenefit}, {1011, "EMVSale", Program::Fsa},
    {1012, "EMVVoidSale", Program::FsaVoid},    {1063, "EMVIssue", Program::Loyalty},
    {1206, "EMVAdd", Program::Loyalty},         {1207, "EMVSubtract", Program::Loyalty},
    {1067, "EMVBalance", Program::Loyalty},     {1064, "EMVVoidIssue", Program::Loyalty},
    {1208, "EMVVoidAdd", Program::Loyalty},     {1209, "EMVVoidSubtract", Program::Loyalty},
};

// The picker's starting values, as its amount and edit controls show them.
constexpr const char* kFsaPrescription = "1.00";
constexpr const char* kFsaVision = "2.00";
constexpr const char* kFsaDental = "3.00";
constexpr const char* kFsaClinical = "4.00";
constexpr const char* kLoyaltyPrice = "10.00";
constexpr const char* kLoyaltyPoints = "100";
constexpr const char* kLoyaltyUnits = "1";
constexpr const char* kLoyaltyPromoId = "5";
constexpr const char* kLoyaltyFormat = "1";

}  // namespace

CardProgramChoice CardProgramForButton(int buttonId) {
  CardProgramChoice choice;
  for (const PickerButton& b : kPickerButtons) {
    if (b.id != buttonId) continue;
    choice.tranCode = std::string(b.tranCode);
    switch (b.program) {
      case Program::Gift:
        choice.gift = true;
        break;
      case Program::FoodStamp:
        choice.ebt = choice.foodStamp = true;
        break;
      case Program::CashBenefit:
        choice.ebt = true;
        break;
      case Program::Fsa:
        choice.fsa.isFsa = true;
        choice.fsa.prescription = std::string(kFsaPrescription);
        choice.fsa.vision = std::string(kFsaVision);
        choice.fsa.clinical = std::string(kFsaClinical);
        choice.fsa.dental = std::string(kFsaDental);
        break;
      case Program::FsaVoid:
        choice.fsa.isFsa = true;
        break;
      case Program::Loyalty:
        choice.isLoyalty = true;
        choice.loyalty.price = std::string(kLoyaltyPrice);
        choice.loyalty.points = std::string(kLoyaltyPoints);
        choice.loyalty.units = std::string(kLoyaltyUnits);
        choice.loyalty.promoId = std::string(kLoyaltyPromoId);
        choice.loyalty.format = std::string(kLoyaltyFormat);
        break;
    }
  }
  return choice;
}

void CCliOperator::Echo(const char* title, const std::string& text) {
  if (!m_echo) return;
  *m_echo << "--- " << title << " ---\n" << text;
  if (text.empty() || text.back() != '\n') *m_echo << '\n';
  m_echo->flush();
}

void CCliOperator::ShowMessage(const std::string& text) {
  messages.push_back(text);
  Echo(kMessageTitle, text);
}

bool CCliOperator::AskYesNo(const std::string& text) {
  Echo(m_answerYes ? "question (answered Yes)" : "question (answered No)", text);
  return m_answerYes;
}

std::optional<std::string> CCliOperator::EditRequest(const std::string& request) {
  reviewed.push_back(request);
  Echo(kReviewTitle, request);
  return request;
}

std::optional<ManualEntryValues> CCliOperator::AskManualEntry(const ManualEntryValues&) {
  return m_answers.manualEntry;
}

std::optional<AdditionalAmounts> CCliOperator::AskAdditionalAmounts(bool) {
  return m_answers.additionalAmounts;
}

std::optional<std::string> CCliOperator::AskBinList(const std::string& preset) {
  return m_answers.binList ? *m_answers.binList : std::optional<std::string>(preset);
}

CardProgramChoice CCliOperator::PickCardProgram() { return CardProgramForButton(m_answers.picker); }

int CCliOperator::AskScriptCase(const std::string& prompt) {
  return onScriptCase ? onScriptCase(prompt) : kScriptDoTest;
}

void CCliOperator::ShowReceipt(const std::string& text) {
  receipts.push_back(text);
  Echo(kReceiptTitle, text);
}

void CCliOperator::ShowSignature(const std::string& bitmapPath) { Echo(kSignatureTitle, bitmapPath); }

void CCliOperator::ShowDevicesInfo(const std::string& text) { Echo(kDevicesInfoTitle, text); }
