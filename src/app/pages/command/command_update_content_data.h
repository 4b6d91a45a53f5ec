#pragma once

#include "database/models/text_extract_data.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QStringList>

#include <vector>

// A text extraction cut again: its extract data, its text and the
// hyperlinks it holds. The links' lists of containing contents follow.
class CommandUpdateContentData : public CommandBase, public IUndoable {
 public:
  CommandUpdateContentData(QString filePathName, QString cardId, QString contentId,
                           std::vector<TextExtractData> extractDatas, QString selectedText, QStringList containLinks)
      : filePathName(std::move(filePathName)),
        cardId(std::move(cardId)),
        contentId(std::move(contentId)),
        extractDatas(std::move(extractDatas)),
        selectedText(std::move(selectedText)),
        containLinks(std::move(containLinks)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  QString cardId;
  QString contentId;
  std::vector<TextExtractData> extractDatas;
  QString selectedText;
  QStringList containLinks;
  std::vector<TextExtractData> oldExtractDatas;
  QString oldSelectedText;
  QStringList oldContainLinks;

 private:
  struct Data {
    std::vector<TextExtractData> extractDatas;
    QString selectedText;
    QStringList containLinks;
  };
  // Writes `to` over `from`; on a failed link step puts `from` back.
  QCoro::Task<bool> _switchAsync(Data from, Data to);
  QCoro::Task<bool> _writeAsync(const Data& data);
};
