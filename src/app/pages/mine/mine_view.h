#pragma once

#include "controllers/account_controller.h"
#include "controllers/auth_controller.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// The home page's account tab "我的": a sign-in card while signed out; the
// profile header, the account centre and the account actions while signed
// in. It holds no account data of its own.
class MineView : public QWidget {
  Q_OBJECT
 public:
  // Picks an image file; empty when nothing was picked. Tests replace it.
  using FilePicker = std::function<QString(QWidget* parent)>;

  explicit MineView(QWidget* parent = nullptr);

  void setFilePicker(FilePicker picker) { _pickFile = std::move(picker); }
  bool showsSignedIn() const { return _signedIn; }

  QCoro::Task<> _pickAvatarAsync();
  QCoro::Task<> _editNicknameAsync();
  QCoro::Task<> _setOrChangePasswordAsync();
  QCoro::Task<> _retryReconnectAsync();
  QCoro::Task<> _logoutAsync();
  QCoro::Task<> _confirmDeleteAccountAsync();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _rebuild();
  QWidget* _buildSignedOut();
  QWidget* _buildSignedIn(const AccountProfile& profile);
  QWidget* _buildOfflineBanner();
  QWidget* _buildProfileHeader(const AccountProfile& profile);
  QWidget* _buildSection(const QString& title, const std::vector<QWidget*>& rows);
  bool _isCompact() const { return width() < 600; }

  std::shared_ptr<AuthController> _auth;
  std::shared_ptr<AccountController> _account;
  FilePicker _pickFile;
  QVBoxLayout* _layout;
  QWidget* _content = nullptr;
  bool _signedIn = false;
  bool _builtCompact = false;
  bool _builtNarrow = false;
  bool _rebuilding = false;
  std::vector<tk::Subscription> _subscriptions;
};
