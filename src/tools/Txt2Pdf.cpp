// txt2pdf: renders a receipt text file (Latin-1, CR LF or LF lines) as a PDF beside it, with
// the same name and the extension ".pdf", in a fixed-pitch font. The font size is chosen so
// that the longest line fits the page width (never wider than a 40-column receipt needs,
// never narrower than 80 columns); longer lines wrap, long files continue on new pages.
//
//   txt2pdf <receipt.txt>
//
// Exit status 0 on success; otherwise a message on stderr and 1 (input or output failure)
// or 2 (usage). The PDF is written to a temporary file and renamed, so a failure never
// leaves a half-written document in place of an earlier one.

#include <hpdf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "state/FileBytes.h"

namespace {

constexpr const char* kUsage = "usage: txt2pdf <receipt.txt>";
constexpr const char* kCannotRead = "txt2pdf: cannot read ";
constexpr const char* kCannotWrite = "txt2pdf: cannot write ";
constexpr mode_t kPdfUmask = 077;
constexpr const char* kPdfError = "txt2pdf: PDF library error 0x";
constexpr const char* kFontName = "Courier";
constexpr const char* kEncoding = "WinAnsiEncoding";  // the printable Latin-1 range maps as is
constexpr const char* kPdfExtension = ".pdf";
constexpr const char* kTemporarySuffix = ".part";

constexpr float kPageWidthPt = 612;   // US Letter
constexpr float kPageHeightPt = 792;
constexpr float kMarginPt = 36;
constexpr float kCourierAdvanceEm = 0.6F;  // every Courier glyph is 600/1000 em wide
constexpr float kLineSpacing = 1.2F;
constexpr std::size_t kReceiptColumns = 40;
constexpr std::size_t kMaxColumns = 80;
constexpr int kTabWidth = 8;

// Lines without their ends; tabs expanded, control characters shown as blanks.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c == '\t') {
      line.append(static_cast<std::size_t>(kTabWidth) - line.size() % kTabWidth, ' ');
    } else {
      const auto byte = static_cast<unsigned char>(c);
      line.push_back(byte < 0x20 || (byte >= 0x7F && byte < 0xA0) ? ' ' : c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> Wrap(const std::vector<std::string>& lines, std::size_t columns) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.size() <= columns) {
      out.push_back(line);
      continue;
    }
    for (std::size_t at = 0; at < line.size(); at += columns) out.push_back(line.substr(at, columns));
  }
  return out;
}

struct PdfDeleter {
  void operator()(HPDF_Doc pdf) const { HPDF_Free(pdf); }
};

void ReportPdfError(HPDF_STATUS error, HPDF_STATUS detail, void*) {
  std::fprintf(stderr, "%s%04X (detail %u)\n", kPdfError, static_cast<unsigned>(error), static_cast<unsigned>(detail));
}

bool Render(const std::vector<std::string>& sourceLines, const std::string& outputPath) {
  std::size_t longest = kReceiptColumns;
  for (const std::string& line : sourceLines) longest = std::max(longest, line.size());
  const std::size_t columns = std::min(longest, kMaxColumns);
  const std::vector<std::string> lines = Wrap(sourceLines, columns);

  const float fontSize = (kPageWidthPt - 2 * kMarginPt) / (kCourierAdvanceEm * static_cast<float>(columns));
  const float leading = fontSize * kLineSpacing;
  const auto linesPerPage =
      std::max<std::size_t>(1, static_cast<std::size_t>((kPageHeightPt - 2 * kMarginPt) / leading));

  std::unique_ptr<HPDF_Doc_Rec, PdfDeleter> pdf(HPDF_New(ReportPdfError, nullptr));
  if (!pdf) return false;
  HPDF_Font font = HPDF_GetFont(pdf.get(), kFontName, kEncoding);
  if (!font) return false;

  std::size_t next = 0;
  do {
    HPDF_Page page = HPDF_AddPage(pdf.get());
    if (!page || HPDF_Page_SetWidth(page, kPageWidthPt) != HPDF_OK ||
        HPDF_Page_SetHeight(page, kPageHeightPt) != HPDF_OK || HPDF_Page_BeginText(page) != HPDF_OK ||
        HPDF_Page_SetFontAndSize(page, font, fontSize) != HPDF_OK)
      return false;
    float y = kPageHeightPt - kMarginPt - fontSize;
    for (std::size_t n = 0; n < linesPerPage && next < lines.size(); ++n, ++next, y -= leading) {
      if (lines[next].empty()) continue;
      if (HPDF_Page_TextOut(page, kMarginPt, y, lines[next].c_str()) != HPDF_OK) return false;
    }
    if (HPDF_Page_EndText(page) != HPDF_OK) return false;
  } while (next < lines.size());

  return HPDF_SaveToFile(pdf.get(), outputPath.c_str()) == HPDF_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << kUsage << '\n';
    return 2;
  }
  const std::filesystem::path input = argv[1];
  const std::optional<std::string> text = ReadWholeFile(input);
  if (!text) {
    std::cerr << kCannotRead << input.string() << ": " << std::strerror(errno) << '\n';
    return 1;
  }

  // The receipt's PDF holds transaction data: it is created for the user alone.
  ::umask(kPdfUmask);
  std::filesystem::path output = input;
  output.replace_extension(kPdfExtension);
  const std::string temporary = output.string() + kTemporarySuffix;
  if (!Render(SplitLines(*text), temporary)) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    std::cerr << kCannotWrite << output.string() << '\n';
    return 1;
  }
  std::error_code renameError;
  std::filesystem::rename(temporary, output, renameError);
  if (renameError) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    std::cerr << kCannotWrite << output.string() << ": " << renameError.message() << '\n';
    return 1;
  }
  return 0;
}
