#pragma once

#include "SheetInputs.h"

class QWidget;

namespace galbures {

// The program's plain message: an error beep, then a modal box captioned
// with the application's name, no icon, one OK button.
class MessageBoxNotice final : public UserNotice {
public:
    explicit MessageBoxNotice(QWidget *parent = nullptr);
    void alert(const std::string &text) override;

private:
    QWidget *m_parent;
};

} // namespace galbures
