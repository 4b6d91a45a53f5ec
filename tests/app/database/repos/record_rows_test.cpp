/*
 * Checks that one damaged row does not spoil the reading of a list. A table of cases describes,
 * for six record types, how to build a good row, how to damage it in SQL and how to list the table
 * through its repository. The first test runs each case in the same order: insert three rows, list
 * them, damage one, list again and look for the logged message. The last test covers study sets,
 * where damaged tags cost the tags but not the row. Rows are inserted by plain SQL from the
 * records' own map forms, and the messages come from the shared fixture.
 */
#include "database/repos/doc_card_content_repos.h"
#include "database/repos/hyper_link_repos.h"
#include "database/repos/mind_map_free_text_repos.h"
#include "database/repos/study_document_repos.h"
#include "database/repos/study_set_repos.h"
#include "database/repos/tape_repos.h"
#include "database/repos/text_or_picture_info_repos.h"

#include "../repos_test_fixture.h"

#include <functional>

namespace {

using tk::test::run;

// A list table with three good rows, "a", "bad" and "c", of which the case
// then damages "bad" in one column.
struct HostileRowCase {
  const char* name;
  QString table;
  QString keyColumn;
  // Builds the full map of a valid record; within a case the rows differ just in what is made from
  // the key, so the later damage is what sets "bad" apart.
  std::function<tk::Json(const QString& key)> rowOf;
  // The assignment placed after SET in an UPDATE, with the column name already quoted.
  QString damage;
  // Reads the table anew through the repository at each call, so the same function serves before
  // and after the damage.
  std::function<QStringList()> listedKeys;
};

// Key is a pointer to a data member, such as &Tape::id, which lets one function collect the keys
// of different record types.
template <typename Record, typename Key>
QStringList listedKeysOf(const std::vector<Record>& records, Key key) {
  QStringList keys;
  for (const auto& record : records) keys << record.*key;
  return keys;
}

// The lists come in the order of their own repository, so keys are sorted before they are
// compared.
QStringList sortedKeys(QStringList keys) {
  keys.sort();
  return keys;
}

const QDateTime kHostileRowTime = QDateTime::fromMSecsSinceEpoch(1000);

std::vector<HostileRowCase> hostileRowCases() {
  return {
      {"text object with broken JSON in its data", "TextOrPictureInfos", "id",
       [](const QString& id) {
         // The study set and file must match the arguments of the list call in this case,
         // otherwise the row would be missing before it is damaged. The same holds for the filter
         // fields of the other cases.
         return TextOrPictureInfo::fromChars({{"hi", TextStyle{}}},
                                             {.id = id, .studySetId = "s", .filePathName = "a.pdf", .layerId = "l"})
             .toMap();
       },
       "\"data\" = '[{\"char\": '",
       [] { return listedKeysOf(run(TextOrPictureInfoRepos().getListAsync("s", "a.pdf")), &TextOrPictureInfo::id); }},
      {"document whose type is a text", "StudyDocuments", "filePathName",
       [](const QString& name) {
         return StudyDocument{.studysetId = "s", .filePathName = name, .aliasName = name, .type = DocumentType::pdf,
                              .creationTime = kHostileRowTime, .kuotuLeft = 0, .kuotuRight = 0}
             .toMap();
       },
       "\"type\" = 'pdf'",
       [] { return listedKeysOf(run(StudyDocumentRepos().getListAsync("s")), &StudyDocument::filePathName); }},
      {"link without its text", "HyperLinks", "id",
       [](const QString& id) {
         return HyperLink{.id = id, .studysetId = "s", .filePathName = "a.pdf", .text = "t", .creationTime = kHostileRowTime}
             .toMap();
       },
       "\"text\" = NULL",
       [] { return listedKeysOf(run(HyperLinkRepos().getAllByStudySet("s")), &HyperLink::id); }},
      {"card content whose extracts are no list", "DocCardContents", "id",
       [](const QString& id) {
         return DocCardContent{.id = id, .cardId = "card", .studysetId = "s", .position = "[]", .creationTime = kHostileRowTime}
             .toMap();
       },
       "\"textExtractData\" = '{}'",
       [] { return listedKeysOf(run(DocCardContentRepos().getListByStudySetAsync("s")), &DocCardContent::id); }},
      {"free text whose characters are numbers", "MindMapFreeTexts", "id",
       [](const QString& id) {
         return MindMapFreeText({.id = id, .studySetId = "s", .mindMapId = "m", .rect = QRectF(0, 0, 10, 10),
                                 .creationTime = kHostileRowTime, .updateTime = kHostileRowTime},
                                {{"x", TextStyle{}}})
             .toMap();
       },
       "\"styledTextJson\" = '[{\"char\": 7}]'",
       [] { return listedKeysOf(run(MindMapFreeTextRepos().getListAsync("m")), &MindMapFreeText::id); }},
      {"tape whose widths were never migrated", "Tapes", "id",
       [](const QString& id) {
         return Tape{.id = id, .studySetId = "s", .filePathName = "a.pdf", .layerId = "l", .pageNumber = 1,
                     .style = ETextureStyle::solid, .color = 0xFF000000u, .width = 4, .start = {}, .end = {1, 1},
                     .isVisual = true}
             .toMap();
       },
       "\"unitVersion\" = 0",
       [] { return listedKeysOf(run(TapeRepos().getListByStudysetAsync("s")), &Tape::id); }},
  };
}

class RecordRowsTest : public ReposTest {
 protected:
  // Turns a map such as {"id": "a", "name": "x"} into INSERT INTO "T" ("id","name") VALUES (?,?).
  // Columns, marks and values are filled in one pass and so stay aligned. Names are quoted but not
  // escaped, so the keys must be plain column names; the values are bound.
  void insertRow(const QString& table, const tk::Json& row) {
    QStringList columns, marks;
    tk::SqlArgs values;
    for (const auto& [key, value] : row.items()) {
      columns << QStringLiteral("\"%1\"").arg(QString::fromStdString(key));
      marks << QStringLiteral("?");
      values.push_back(value);
    }
    execute(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)").arg(table, columns.join(','), marks.join(',')),
            values);
  }
};

TEST_F(RecordRowsTest, AListLeavesOutTheRowItsRecordRefusesAndNamesIt) {
  // The cases share one database, but each has a table of its own, so the same three keys can be
  // used again.
  for (const auto& hostile : hostileRowCases()) {
    SCOPED_TRACE(hostile.name);
    for (const QString key : {"a", "bad", "c"}) insertRow(hostile.table, hostile.rowOf(key));
    // Proves that all three rows are readable first; without this, a row that was bad from the
    // start would pass for one dropped because of the damage.
    ASSERT_EQ(sortedKeys(hostile.listedKeys()), QStringList({"a", "bad", "c"}));
    // Giving the three texts to one arg call replaces the places in a single pass, so a percent
    // sign inside the damage would not be taken for another place.
    execute(QStringLiteral("UPDATE \"%1\" SET %2 WHERE \"%3\" = 'bad'").arg(hostile.table, hostile.damage,
                                                                           hostile.keyColumn));
    // Forgets what was logged so far, so that a match below comes from the second listing.
    messages.lines.clear();

    EXPECT_EQ(sortedKeys(hostile.listedKeys()), QStringList({"a", "c"}));
    const QString skipped = QStringLiteral("跳过无法读取的行：table=%1").arg(hostile.table);
    EXPECT_TRUE(messages.contains(skipped)) << messages.lines.join('\n').toStdString();
  }
}

TEST_F(RecordRowsTest, ASetWhoseTagsAreDamagedIsListedWithoutThem) {
  for (const QString id : {"a", "bad"})
    insertRow("StudySets", StudySet{.id = id, .name = id, .dir = "/ignored", .tags = {"t"}}.toMap());
  // The array is cut off after its first element, so it cannot be parsed as JSON.
  execute(QStringLiteral("UPDATE \"StudySets\" SET \"tags\" = '[\"a\", ' WHERE \"id\" = 'bad'"));

  const auto sets = run(StudySetRepos().getListAsync(StudySetQueryScope::all));
  // Both sets are still listed, unlike the rows of the test above: unreadable tags become an empty
  // list and a message is logged.
  ASSERT_EQ(sets.size(), 2u);
  for (const StudySet& set : sets) EXPECT_EQ(set.tags, set.id == "bad" ? QStringList() : QStringList({"t"})) << set.id.toStdString();
  EXPECT_TRUE(messages.contains(QStringLiteral("学习集标签无法读取"))) << messages.lines.join('\n').toStdString();
}

}  // namespace
