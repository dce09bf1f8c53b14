/*
 * Tests CXmlDocument, which parses a reply with Load, returns an element's text with GetValue and
 * reports each failure through LastError. Also tested are the plain-text helper ExtractTagText and
 * the error-code formatter ComErrorText. Lookups find the first element of a name in document
 * order and return its whole text content. A lookup can also remove the node it read, so a
 * repeated call reaches the next one. The hostile cases check that deep nesting, many attributes,
 * oversized text and entity declarations end within 20 seconds as a parse error or a harmless
 * document.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "response/XmlDocument.h"

namespace {

TEST(XmlDocument, GetValueBeforeLoadFailsAndKeepsValue) {
  CXmlDocument doc;
  std::string value = "kept";
  EXPECT_FALSE(doc.GetValue("SequenceNo", value));
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(doc.LastError(), "Failed - No XML Document Loaded!");
}

TEST(XmlDocument, FirstElementInDocumentOrderAtAnyDepth) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.Load("<RStream><A><B><TextResponse>deep</TextResponse></B></A>"
                       "<TextResponse>shallow</TextResponse></RStream>"));
  std::string value;
  ASSERT_TRUE(doc.GetValue("TextResponse", value));
  // The search goes depth-first in document order, so the nested match comes before the shallower
  // one that starts later.
  EXPECT_EQ(value, "deep");
}

TEST(XmlDocument, NamesAreCaseSensitiveAndMissingNamesReported) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.Load("<RStream><line1>x</line1></RStream>"));
  std::string value = "old";
  // Unlike the not-loaded case, a missing name clears value to empty.
  EXPECT_FALSE(doc.GetValue("Line1", value));
  EXPECT_EQ(value, "");
  EXPECT_EQ(doc.LastError(), "Line1 Not Found in XML Document.");

  // A prefixed element answers to its name as written, never to its local part.
  ASSERT_TRUE(doc.Load("<a:R xmlns:a=\"urn:x\"><a:SequenceNo>1</a:SequenceNo><SequenceNo>2</SequenceNo></a:R>"));
  ASSERT_TRUE(doc.GetValue("SequenceNo", value));
  EXPECT_EQ(value, "2");
  ASSERT_TRUE(doc.GetValue("a:SequenceNo", value));
  EXPECT_EQ(value, "1");
}

TEST(XmlDocument, ValuesAreWholeTextContentUntrimmed) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.Load("<R><SequenceNo/><P> a<b>b</b><![CDATA[<c>]]>&amp;&#65;<!--x--> </P></R>"));
  std::string value = "x";
  EXPECT_TRUE(doc.GetValue("SequenceNo", value));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(doc.GetValue("P", value));
  // Text of children and CDATA is joined, &amp; and &#65; decode to & and A, the comment is
  // dropped, and the outer spaces are kept.
  EXPECT_EQ(value, " ab<c>&A ");
}

TEST(XmlDocument, Latin1InLatin1OutWhateverTheDeclarationSays) {
  const std::string body = "<R><T>caf\xE9 \xA3</T><U>&#x20AC;</U></R>";
  for (const char* declaration : {"", "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                  "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"}) {
    SCOPED_TRACE(declaration);
    CXmlDocument doc;
    // Every declaration, including one claiming UTF-16 and none at all, must load and give back
    // the same Latin-1 bytes.
    ASSERT_TRUE(doc.Load(declaration + body)) << doc.LastError();
    std::string value;
    ASSERT_TRUE(doc.GetValue("T", value));
    EXPECT_EQ(value, "caf\xE9 \xA3");
    ASSERT_TRUE(doc.GetValue("U", value));
    EXPECT_EQ(value, "?");  // the euro sign has no Latin-1 character
  }
}

TEST(XmlDocument, ParseErrorsCarryLineAndReason) {
  struct Case {
    std::string text;
    int line;
  };
  for (const Case& c : {Case{"", 1}, Case{"Connection refused", 1}, Case{"<R>\r\n<A>\r\n</B></R>", 3},
                        Case{"<R></R><R></R>", 1}}) {
    SCOPED_TRACE(c.text);
    CXmlDocument doc;
    EXPECT_FALSE(doc.Load(c.text));
    const std::string prefix = "XML Parse Error at line#:" + std::to_string(c.line) + "\r\n";
    EXPECT_EQ(doc.LastError().substr(0, prefix.size()), prefix);
    EXPECT_GT(doc.LastError().size(), prefix.size()) << "the reason is missing";
    EXPECT_EQ(doc.LastError().back() == '\n', false);
    // The failed parse leaves an empty document: lookups report the element as missing.
    std::string value;
    EXPECT_FALSE(doc.GetValue("R", value));
    EXPECT_EQ(doc.LastError(), "R Not Found in XML Document.");
  }
}

TEST(XmlDocument, LoadReplacesTheEarlierDocument) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.Load("<R><A>1</A></R>"));
  std::string value;
  ASSERT_TRUE(doc.GetValue("A", value));
  ASSERT_TRUE(doc.Load("<R><B>2</B></R>"));
  EXPECT_FALSE(doc.GetValue("A", value));
  EXPECT_TRUE(doc.GetValue("B", value));
  EXPECT_EQ(value, "2");
}

TEST(XmlDocument, RemoveNodeExposesTheNextElementOfThatName) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.Load("<R><A>1</A><S><A>2</A></S></R>"));
  std::string value;
  // The true argument removes the matched node after reading it, so the next lookup reaches the A
  // nested inside S.
  ASSERT_TRUE(doc.GetValue("A", value, true));
  EXPECT_EQ(value, "1");
  ASSERT_TRUE(doc.GetValue("A", value, true));
  EXPECT_EQ(value, "2");
  EXPECT_FALSE(doc.GetValue("A", value));
  ASSERT_TRUE(doc.GetValue("R", value));
  EXPECT_EQ(value, "");
}

TEST(ExtractTagText, PlainSearch) {
  struct Case {
    const char* text;
    const char* name;
    const char* expected;
  };
  // ExtractTagText looks for the exact strings <Name> and </Name> without parsing. An opening tag
  // with attributes or a self-closing tag is not found, and an unclosed tag gives empty. A stray
  // closing tag before the opening one is skipped, and case matters. Entities stay encoded, and an
  // inner tag of the same name ends at the first closing tag, giving <B>in.
  const Case cases[] = {
      {"<R><Signature>1,2:</Signature></R>", "Signature", "1,2:"},
      {"<R><Signature a=\"1\">1,2:</Signature></R>", "Signature", ""},
      {"<R><Signature/></R>", "Signature", ""},
      {"<R><Signature>1,2:</R>", "Signature", ""},
      {"</Signature><Signature>x</Signature>", "Signature", "x"},
      {"<signature>x</signature>", "Signature", ""},
      {"<B>a &amp; b</B>", "B", "a &amp; b"},
      {"<B><B>in</B></B>", "B", "<B>in"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractTagText(c.text, c.name), c.expected) << c.text;
}

TEST(ComErrorText, KnownTextsThenTheTwoRules) {
  EXPECT_EQ(ComErrorText(0x80004005L), "Unspecified error");
  EXPECT_EQ(ComErrorText(0x80020009L), "Exception occurred.");
  // Codes from 0x80040201 to 0x8004FFFF become IDispatch error #(code - 0x80040200): 0x8004FFFF
  // gives 0xFDFF, which is 65023.
  EXPECT_EQ(ComErrorText(0x80040201L), "IDispatch error #1");
  EXPECT_EQ(ComErrorText(0x8004FFFFL), "IDispatch error #65023");
  EXPECT_EQ(ComErrorText(0x80040200L), "Unknown error 0x80040200");  // (code - 0x200) low word 0
  EXPECT_EQ(ComErrorText(0x80050001L), "Unknown error 0x80050001");
  EXPECT_EQ(ComErrorText(0x12L), "Unknown error 0x12");
}

// --- hostile replies: each must end quickly as a clean failure or a harmless document.

class HostileReply : public ::testing::Test {
 protected:
  static void ExpectQuick(const std::chrono::steady_clock::time_point& start) {
    // Generous: the point is "no hang", not speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
};

TEST_F(HostileReply, DeepNestingFailsCleanly) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < 100000; ++i) text += "</a>";
  auto start = std::chrono::steady_clock::now();
  CXmlDocument doc;
  EXPECT_FALSE(doc.Load(text));
  EXPECT_NE(doc.LastError().find("XML Parse Error at line#:1\r\n"), std::string::npos);
  ExpectQuick(start);
}

TEST_F(HostileReply, MillionAttributesRefused) {
  std::string text = "<R>\n<E";
  for (int i = 0; i < 1000000; ++i) text += " a" + std::to_string(i) + "=\"\"";
  text += "/></R>";
  auto start = std::chrono::steady_clock::now();
  CXmlDocument doc;
  EXPECT_FALSE(doc.Load(text));
  EXPECT_EQ(doc.LastError(), "XML Parse Error at line#:2\r\nToo many attributes in one element (more than 1000)");
  ExpectQuick(start);
}

TEST_F(HostileReply, AttributesInCommentsAndValuesAreNotCounted) {
  std::string many;
  // 2000 a=b pairs, past the 1000-attribute limit, are placed where they are not attributes: in a
  // comment, in an attribute value and in CDATA.
  for (int i = 0; i < 2000; ++i) many += "a=b ";
  CXmlDocument doc;
  ASSERT_TRUE(doc.Load("<R><!-- " + many + " --><E v=\"" + many + "\"><![CDATA[" + many + "]]></E></R>"))
      << doc.LastError();
  std::string value;
  ASSERT_TRUE(doc.GetValue("E", value));
  EXPECT_EQ(value, many);
}

TEST_F(HostileReply, HugeTextIsRefusedByTheParserLimit) {
  std::string text = "<R><T>" + std::string(20u << 20, 'x') + "</T></R>";
  auto start = std::chrono::steady_clock::now();
  CXmlDocument doc;
  EXPECT_FALSE(doc.Load(text));
  ExpectQuick(start);
}

TEST_F(HostileReply, BillionLaughsIsNeitherExpandedNorHangs) {
  std::string declarations = "<?xml version=\"1.0\"?>\n<!DOCTYPE R [\n<!ENTITY l0 \"ha\">\n";
  // Ten levels, each referencing the one before ten times, so fully expanding l10 would give 10^10
  // copies of ha.
  for (int i = 1; i <= 10; ++i) {
    declarations += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) declarations += "&l" + std::to_string(i - 1) + ";";
    declarations += "\">\n";
  }
  declarations += "]>\n";
  for (const std::string body : {"<R><T>a&l10;b</T></R>", "<R a=\"&l10;\"><T>ab</T></R>"}) {
    SCOPED_TRACE(body);
    auto start = std::chrono::steady_clock::now();
    CXmlDocument doc;
    // Either outcome passes: Load may refuse the entities, but if it succeeds the references must
    // expand to nothing.
    if (doc.Load(declarations + body)) {
      std::string value;
      ASSERT_TRUE(doc.GetValue("T", value));
      EXPECT_EQ(value, "ab");
      ASSERT_TRUE(doc.GetValue("R", value));
      EXPECT_EQ(value, "ab");
    }
    ExpectQuick(start);
  }
}

TEST_F(HostileReply, ExternalEntitiesAreNeverRead) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE R [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
      "<R><T>a&x;b</T></R>";
  CXmlDocument doc;
  if (doc.Load(text)) {
    std::string value;
    ASSERT_TRUE(doc.GetValue("T", value));
    // root appears in the usual contents of /etc/passwd, so its absence shows the file was not
    // read into the text.
    EXPECT_EQ(value.find("root"), std::string::npos);
  }
  const std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE R SYSTEM \"file:///etc/passwd\">\n<R><T>a</T></R>";
  CXmlDocument doc2;
  EXPECT_TRUE(doc2.Load(external)) << doc2.LastError();
}

}  // namespace
