#include "plan/session.h"

#include "foundation/platform.h"

namespace sovir {

int32_t PlanOptions::Get(int code) const {
  switch (code) {
    case 1:
      return numberStep;
    case 2:
      return renumber;
    case 3:
      return firstNumber;
    case 4:
      return selectTools;
    case 5:
      return norming;
    case 6:
      return regimes;
    case 7:
      return autoConc;
    default:
      return 0;
  }
}

void PlanOptions::Set(int code, int32_t value) {
  switch (code) {
    case 1:
      numberStep = value;
      break;
    case 2:
      renumber = value;
      break;
    case 3:
      firstNumber = value;
      break;
    case 4:
      selectTools = value;
      break;
    case 5:
      norming = value;
      break;
    case 6:
      regimes = value;
      break;
    case 7:
      autoConc = value;
      break;
    default:
      break;
  }
}

DesignSession& Session() {
  static DesignSession session;
  return session;
}

void OpenSessionDatabase(const std::string& dbPath) {
  DesignSession& s = Session();
  s.dbPath = WithSlash(dbPath);
  OpenDatabaseAtStart(s.dbPath, s.tables, s.db);
  s.options.numberStep = s.db.settings.operationStep;
  s.options.firstNumber = s.db.settings.firstOperation;
  s.databaseOpen = true;
}

void CloseSessionDatabase() {
  DesignSession& s = Session();
  for (int n = 1; n <= 17; ++n) {
    if (TableHandle* t = s.tables.ByNumber(n); t && IsTableOpen(*t)) CloseTable(*t);
  }
  s.databaseOpen = false;
}

}  // namespace sovir
