#include "platform/qt/Menus.h"

#include <QAction>
#include <QMenu>

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner) {}

TPopupMenu::~TPopupMenu() {
  delete menu_.data();
}

QMenu* TPopupMenu::Menu() const {
  return menu_.data();
}

TMenuItem* TPopupMenu::Add(const std::string& name, const std::string& caption) {
  auto* item = new TMenuItem(this);
  item->SetName(name);
  item->SetCaption(caption);
  items_.push_back(item);
  return item;
}

void TPopupMenu::Popup(int x, int y) {
  delete menu_.data();
  menu_ = new QMenu();
  menu_->setObjectName(QString::fromStdString(Name()));
  menu_->setAttribute(Qt::WA_DeleteOnClose, false);
  for (TMenuItem* item : items_) {
    if (item->IsLine()) {
      menu_->addSeparator();
      continue;
    }
    // No '&' mnemonics: the captions are shown as written.
    QString text = QString::fromLocal8Bit(item->Caption().c_str());
    text.replace('&', "&&");
    QAction* action = menu_->addAction(text);
    action->setObjectName(QString::fromStdString(item->Name()));
    if (item->Default()) {
      QFont bold = action->font();
      bold.setBold(true);
      action->setFont(bold);
      menu_->setDefaultAction(action);
    }
    // The QMenu is deleted before the items (first thing in the menu's
    // destructor), so an action never fires into a freed item.
    QObject::connect(action, &QAction::triggered, menu_, [item] { item->Click(); });
  }
  menu_->popup(QPoint(x, y));
}
