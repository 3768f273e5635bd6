// Placeholder start-up until the parameter window lands: prints the default
// sheet (10 to 50 cm, step 1) on the current printer.
#include "MessageBoxNotice.h"
#include "PrintCommand.h"
#include "Printer.h"

#include <QApplication>
#include <QPushButton>

namespace {

class DefaultSheet final : public galbures::SheetInputs {
public:
    std::int32_t minimumRadius() const override { return 10; }
    std::int32_t maximumRadius() const override { return 50; }
    std::int32_t step() const override { return 1; }
    bool millimetresChosen() const override { return false; }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Galbures"));

    galbures::Printer printer;
    galbures::SheetParameters sheet;
    DefaultSheet inputs;

    QPushButton button(QStringLiteral("Imprimer"));
    galbures::MessageBoxNotice notice(&button);
    button.setWindowTitle(QStringLiteral("Galbures"));
    QObject::connect(&button, &QPushButton::clicked, &button, [&] {
        galbures::PrintCommand(printer, sheet, inputs, notice).run();
    });
    button.resize(240, 80);
    button.show();
    return app.exec();
}
