#pragma once

#include <QWidget>

#include <memory>

class QComboBox;
class StrokePredictionController;

// The row "笔画预测" with the level drop-down, disabled while the stored
// level is read.
class StrokePredictionSettingsCard : public QWidget {
 public:
  explicit StrokePredictionSettingsCard(bool narrow, QWidget* parent = nullptr);

  QComboBox* levels() const { return _levels; }

 private:
  void showController();

  std::shared_ptr<StrokePredictionController> _controller;
  QComboBox* _levels;
};
