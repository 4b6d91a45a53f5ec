#pragma once

#include "api/models/support_channel.h"

#include <QWidget>

#include <functional>

// How a channel kind looks: its icons and its tile's title.
struct SupportChannelMeta {
  char32_t leadingIcon;
  char32_t trailingIcon;
  QString title;

  static bool isListed(const SupportChannel& channel);
  static SupportChannelMeta of(const SupportChannel& channel);
};

// One channel of the support dialog: the kind's icon on a tinted square, its
// title (and for e-mail the address), the trailing icon; a click runs
// onTap. Customer-service links stand out on light blue.
class SupportChannelTile : public QWidget {
 public:
  SupportChannelTile(const SupportChannel& channel, bool highlighted, std::function<void()> onTap,
                     QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> _onTap;
  bool _highlighted;
};
