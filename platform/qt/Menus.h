// Popup menus: a TPopupMenu owns its TMenuItems; an item with the caption
// "-" is a separator line, and the Default item is drawn bold. Popup()
// opens the menu without blocking, so a test can find it (QMenu with the
// menu's name as object name) and pick an item, or call Click() directly.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"

class QMenu;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner) : TComponent(owner) {}

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string v) { caption_ = std::move(v); }
  bool Default() const { return default_; }
  void SetDefault(bool v) { default_ = v; }
  bool IsLine() const { return caption_ == "-"; }

  void SetOnClick(std::function<void()> f) { onClick_ = std::move(f); }
  // What choosing the item does.
  void Click() {
    if (onClick_) onClick_();
  }

 private:
  std::string caption_;
  bool default_ = false;
  std::function<void()> onClick_;
};

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;

  // Adds an item owned by the menu.
  TMenuItem* Add(const std::string& name, const std::string& caption);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(index); }

  // Opens the menu at a screen position and returns at once.
  void Popup(int x, int y);
  // The menu as last opened (null before the first Popup).
  QMenu* Menu() const;

 private:
  std::vector<TMenuItem*> items_;
  QPointer<QMenu> menu_;
};
