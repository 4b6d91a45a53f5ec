/*
 * Brings sync payloads of older schema versions to the current form and checks both the resulting
 * rows and the exact text. The version, object type and operation together decide whether a
 * payload is refused, converted, or passed through. Strokes and tapes cover the unit conversion.
 * The later tests hold three functions to one another: the check for current form, the migration
 * used for pushing, and the variant that keeps unchanged text.
 */
#include "services/sync/sync_payload_migration.h"

#include "api/models/sync_protocol.h"
#include "base/format_error.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Migrates one upsert row and parses the result again. It also checks the final version, 2 for a
// tape and 4 otherwise, so it suits only types that end at one of these.
tk::Json migratedRow(qint64 version, const QString& type, const tk::Json& row,
                     std::optional<int> tapeSpace = std::nullopt) {
  const SyncMigratedPayload migrated =
      migrateSyncPayloadToCurrent(version, type, QStringLiteral("upsert"), tk::json::dump(row), tapeSpace);
  EXPECT_EQ(migrated.payloadSchemaVersion, type == QLatin1String("Tape") ? 2 : 4);
  return tk::json::parse(migrated.payloadJson);
}

TEST(SyncPayloadMigrationTest, RefusesNewerUpsertsButPassesTheirDeletes) {
  try {
    // DrawPath stands at version 4, so 5 comes from a newer app and cannot be converted downwards.
    migrateSyncPayloadToCurrent(5, QStringLiteral("DrawPath"), QStringLiteral("upsert"), QStringLiteral(R"({"id":"a"})"));
    FAIL() << "a newer payload passed";
  } catch (const FormatError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("当前版本无法理解 DrawPath 同步对象 v5，请升级应用后重试"));
  }
  // A delete needs nothing from its payload, so a newer version is no obstacle. It is relabelled
  // as version 4 with its text untouched.
  const SyncMigratedPayload deleted =
      migrateSyncPayloadToCurrent(5, QStringLiteral("DrawPath"), QStringLiteral("delete"), QStringLiteral("{}"));
  EXPECT_EQ(deleted.payloadSchemaVersion, 4);
  EXPECT_EQ(deleted.payloadJson, QStringLiteral("{}"));
}

TEST(SyncPayloadMigrationTest, BringsOldStrokesToMillimetresAndKeepsCurrentOnes) {
  // The old width is in points, 72 to the inch, so 72 becomes 25.4 millimetres. The unit markers
  // are added along with it, which keeps a later run from converting twice.
  const tk::Json old = migratedRow(1, QStringLiteral("DrawPath"), {{"positionType", 0}, {"baseStrokeWidth", 72}});
  EXPECT_DOUBLE_EQ(old["baseStrokeWidth"].get<double>(), 25.4);
  EXPECT_EQ(old["unitVersion"], 1);
  EXPECT_EQ(old["coordinateUnitVersion"], 1);
  EXPECT_EQ(old["strokeAlgorithmVersion"], 0);
  EXPECT_EQ(old["traceCalmness"], 0.3);

  const tk::Json current = {{"positionType", 2}, {"baseStrokeWidth", 1.5}, {"unitVersion", 1},
                            {"coordinateUnitVersion", 1}, {"offsetXOfPage", 10.0}, {"points", "[{\"x\":1.0}]"}};
  // The width and offset of a row already marked as converted stay as they are; only the two
  // missing fields are filled with defaults.
  tk::Json expected = current;
  expected["strokeAlgorithmVersion"] = 0;
  expected["traceCalmness"] = 0.3;
  EXPECT_EQ(migratedRow(4, QStringLiteral("DrawPath"), current), expected);
}

TEST(SyncPayloadMigrationTest, ATapeTakesTheSpaceOfItsDocument) {
  const tk::Json tape = {{"width", 72}, {"startX", 72}, {"filePathName", "a.pdf"}};
  // The document's space is passed in, because the tape row only names its file. With space 2 the
  // lengths are converted: 72 points give 25.4 millimetres.
  const tk::Json onCanvas = migratedRow(1, QStringLiteral("Tape"), tape, 2);
  EXPECT_EQ(onCanvas["coordinateSpace"], 2);
  EXPECT_DOUBLE_EQ(onCanvas["width"].get<double>(), 72 * 0.35277777777777775);
  EXPECT_DOUBLE_EQ(onCanvas["startX"].get<double>(), 72 * 0.35277777777777775);
  // Without a given space the tape gets 0, and its start stays at 72.
  const tk::Json onPage = migratedRow(1, QStringLiteral("Tape"), tape);
  EXPECT_EQ(onPage["coordinateSpace"], 0);
  EXPECT_EQ(onPage["startX"], 72);
}

TEST(SyncPayloadMigrationTest, PayloadsWithoutRowsPassUnchanged) {
  const QString text = QStringLiteral(R"({ "id" : "x" })");
  const auto untyped = migrateSyncPayloadToCurrent(1, QStringLiteral("Unknown"), QStringLiteral("upsert"), text);
  // A type with no migration steps keeps its text to the letter, spaces included.
  EXPECT_EQ(untyped.payloadJson, text);
  EXPECT_EQ(untyped.payloadSchemaVersion, 1);
  // Such a type counts as version 1, so even version 2 is refused as too new.
  EXPECT_THROW(migrateSyncPayloadToCurrent(2, QStringLiteral("Unknown"), QStringLiteral("upsert"), text), FormatError);
  const auto empty = migrateSyncPayloadToCurrent(1, QStringLiteral("MindMapNode"), QStringLiteral("upsert"),
                                                 QStringLiteral("{}"));
  // An empty object has no fields to convert and stays empty, yet it is labelled with the type's
  // current version.
  EXPECT_EQ(empty.payloadJson, QStringLiteral("{}"));
  EXPECT_EQ(empty.payloadSchemaVersion, 3);
  const auto set = migrateSyncPayloadToCurrent(1, QStringLiteral("StudySet"), QStringLiteral("upsert"), text);
  // A set is parsed and written again, so the spaces go although no value changes.
  EXPECT_EQ(set.payloadJson, QStringLiteral(R"({"id":"x"})"));
}

// A stroke with everything the current form asks for. The tests below change or remove one field
// at a time, so a different answer can be traced to that field.
const tk::Json kCurrentStroke = {{"positionType", 0},           {"baseStrokeWidth", 0.35},
                                  {"unitVersion", 1},            {"coordinateUnitVersion", 1},
                                  {"strokeAlgorithmVersion", 0}, {"traceCalmness", 0.3},
                                  {"points", "[{\"x\":1.0}]"}};

tk::Json strokeWith(const char* key, tk::Json value) {
  tk::Json row = kCurrentStroke;
  row[key] = std::move(value);
  return row;
}

tk::Json strokeWithout(const char* key) {
  tk::Json row = kCurrentStroke;
  row.erase(key);
  return row;
}

// Whatever the answer, a payload said to be current is one the push's climb
// sends back as the very text it was given.
TEST(SyncPayloadMigrationTest, TellsWhichJournalPayloadsThePushWouldSendUnchanged) {
  struct Case {
    const char* name;
    QString objectType;
    QString operation;
    tk::Json payload;
    bool current;
  };
  // Besides complete rows, the cases hold rows that lack a field, a width JSON cannot express, and
  // a stroke too bare to be migrated. The check has to answer false for that last one instead of
  // throwing.
  const std::vector<Case> cases = {
      {"current stroke", "DrawPath", "upsert", kCurrentStroke, true},
      {"stroke still in points", "DrawPath", "upsert", strokeWithout("unitVersion"), false},
      {"stroke without trace calmness", "DrawPath", "upsert", strokeWithout("traceCalmness"), false},
      {"infinite width, written as null", "DrawPath", "upsert",
       strokeWith("baseStrokeWidth", std::numeric_limits<double>::infinity()), false},
      {"stroke the ladder cannot read", "DrawPath", "upsert", {{"positionType", 0}}, false},
      {"delete", "DrawPath", "delete", tk::Json::object(), true},
      {"type without rows", "Unknown", "upsert", {{"id", "x"}}, true},
      {"set", "StudySet", "upsert", {{"id", "x"}, {"name", "n"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isSyncPayloadInCurrentForm(c.objectType, c.operation, c.payload), c.current);
    // The comparison of texts makes sense only for payloads said to be current; the others would
    // be changed or refused by the migration.
    if (!c.current) continue;
    const QString text = QString::fromStdString(c.payload.dump());
    EXPECT_EQ(migrateSyncPayloadToCurrent(payloadSchemaVersionForObjectType(c.objectType), c.objectType, c.operation,
                                          text)
                  .payloadJson,
              text);
  }
}

// Contrasts the two entry points on one payload that needs no change but is spaced differently
// from the encoder's output.
TEST(SyncPayloadMigrationTest, KeepsTheTextOfAPayloadTheClimbLeavesAsItWas) {
  const QString spaced = QStringLiteral(R"({ "positionType" : 0, "baseStrokeWidth" : 0.35, "unitVersion" : 1,
      "coordinateUnitVersion" : 1, "strokeAlgorithmVersion" : 0, "traceCalmness" : 0.3 })");
  const auto kept = migrateSyncPayloadKeepingUnchangedText(4, QStringLiteral("DrawPath"), QStringLiteral("upsert"), spaced);
  // The original spacing survives, and the parsed form comes along, so the caller need not parse
  // the text again.
  EXPECT_EQ(kept.payloadJson, spaced);
  ASSERT_TRUE(kept.unchangedPayload);
  EXPECT_TRUE(tk::json::sameForm(*kept.unchangedPayload, tk::json::parse(spaced)));
  // The push still sends what it read in the encoder's form.
  const auto sent = migrateSyncPayloadToCurrent(4, QStringLiteral("DrawPath"), QStringLiteral("upsert"), spaced);
  EXPECT_EQ(sent.payloadJson, tk::json::dump(tk::json::parse(spaced)));
  EXPECT_FALSE(sent.unchangedPayload);

  const QString old = QStringLiteral(R"({"positionType":0,"baseStrokeWidth":72})");
  const auto climbed = migrateSyncPayloadKeepingUnchangedText(1, QStringLiteral("DrawPath"), QStringLiteral("upsert"), old);
  // Once a step has changed the row there is no unchanged payload to hand out, and the text equals
  // that of the ordinary migration.
  EXPECT_FALSE(climbed.unchangedPayload);
  EXPECT_EQ(climbed.payloadJson,
            migrateSyncPayloadToCurrent(1, QStringLiteral("DrawPath"), QStringLiteral("upsert"), old).payloadJson);
}

}  // namespace
