// Texts at the edge between the core and the windows: core texts are CP1251
// byte strings, Qt's are QStrings; core paths are native (UTF-8) bytes.
#pragma once

#include <QFile>
#include <QString>
#include <string>

#include "foundation/cp1251.h"
#include "foundation/messages.h"

namespace sovir {

inline QString ToQ(const std::string& cp1251) {
  return QString::fromStdString(Cp1251ToUtf8(cp1251));
}

// Characters CP1251 cannot hold become '?'.
inline std::string FromQ(const QString& text) {
  return Utf8ToCp1251(text.toStdString());
}

inline QString PathToQ(const std::string& native) {
  return QFile::decodeName(QByteArray::fromStdString(native));
}

inline std::string PathFromQ(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// A catalogue text without its severity digit.
inline QString CatalogueQ(int number) {
  const std::string& text = CatalogueText(number);
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') return ToQ(text.substr(1));
  return ToQ(text);
}

}  // namespace sovir
