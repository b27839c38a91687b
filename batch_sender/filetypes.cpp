#include "filetypes.h"

namespace FileTypes1 {
namespace {

// Each type is registered only once all four of its fields are set.
void define(std::optional<framework::FileType>& property, const QString& name,
            const QString& extensions) {
    property = framework::FileType{};
    property->Name = name;
    property->Extensions = extensions;
    property->MacType = QStringLiteral("text");
    property->MacCreator = QString();
    framework::RegisterFileType(*property);
}

} // namespace

void Initialize() {
    define(ptxt, QStringLiteral("Txt"), QStringLiteral("txt"));
    define(pcsv, QStringLiteral("CSV"), QStringLiteral("csv"));
    define(ptab, QStringLiteral("Tab"), QStringLiteral("tab"));
}

} // namespace FileTypes1
