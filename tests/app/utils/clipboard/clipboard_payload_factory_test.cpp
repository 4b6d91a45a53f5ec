#include "utils/clipboard/clipboard_payload_factory.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipboardPayloadFactoryTest, PastedTextIsSplitByUserPerceivedCharacter) {
  struct Case {
    QString text;
    QStringList characters;
  };
  const Case cases[] = {
      {"ab", {"a", "b"}},
      {"", {}},
      {QString::fromUtf8("学册"), {QString::fromUtf8("学"), QString::fromUtf8("册")}},
      {QString::fromUtf8("😀x"), {QString::fromUtf8("😀"), "x"}},
      {QString::fromUtf8("e\u0301!"), {QString::fromUtf8("e\u0301"), "!"}},
      {QString::fromUtf8("👩‍👩‍👧"), {QString::fromUtf8("👩‍👩‍👧")}},
  };
  for (const Case& item : cases) EXPECT_EQ(ClipboardPayloadFactory::plainTextCharacters(item.text), item.characters);
}

}  // namespace
