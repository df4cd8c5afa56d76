// The prints of an XML transaction, read and then decoded by the image
// dispatcher: the whole way from Base64 text to a picture of the right size.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/nist_engine.h"
#include "imaging/image_dispatcher.h"
#include "xml/nist_xml.h"
#include "xml_test_support.h"

namespace {

TEST(XmlPrintImages, DecodeToTheirTrueSize) {
  if (!nist_initialized) {
    NIST_Engine_Create();
    nist_initialized = true;
  }
  std::vector<std::string> messages;
  SetNISTMessagePresenter([&](const std::string& m) { messages.push_back(m); });
  SetNISTNoticeSink([](const std::string&) {});

  const std::string doc = xml_test::PrintsTransaction();
  std::string error;
  ASSERT_EQ(ReadXMLnistFileFromMemory(doc.data(), doc.size(), error), 1) << error;

  for (const xml_test::PrintSample& s : xml_test::kPrintSamples) {
    SCOPED_TRACE(std::string("Type-") + std::to_string(s.type) + " " + s.file);
    ASSERT_EQ(NistType(s.type)->list.size(), 1u);
    const NistRecord& r = *NistType(s.type)->list[0];
    const QImage image = DecodeRecordImage(r);
    ASSERT_FALSE(image.isNull()) << nist_last_error_message;
    EXPECT_EQ(image.width(), std::stoi(s.hll));
    EXPECT_EQ(image.height(), std::stoi(s.vll));
  }
  EXPECT_TRUE(messages.empty()) << messages.front();

  SetNISTMessagePresenter(nullptr);
  SetNISTNoticeSink(nullptr);
}

}  // namespace
