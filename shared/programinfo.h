#pragma once
#include <QString>

namespace mProgramInfo {

inline QString pProgramName;
inline QString pScreenSettingsFileName;
inline QString pGeneralSettingsFileName;
inline const QString pProgramVersion = QStringLiteral("2.0.0");
inline QString pProgramBuild;
inline const QString pSubName = QStringLiteral("Part of Kestrine Suite");

// Forms the two settings file names from the program name.
void SetConstants();

} // namespace mProgramInfo
