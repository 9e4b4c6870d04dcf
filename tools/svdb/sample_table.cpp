// Writes a small enterprise questionnaire table FIRM.DAT into a folder: the
// sample the quick start indexes and checks. Records are variable-length with
// 2-byte prefixes, 67 bytes each: key, answer string[18], item name string[39].
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "foundation/recordfile.h"

using namespace sovir;

namespace {

void PutString(uint8_t* p, int max, const std::string& cp1251) {
  size_t n = std::min<size_t>(cp1251.size(), static_cast<size_t>(max));
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, cp1251.data(), n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sovir_sample_table DBDIR\n");
    return 2;
  }
  struct Item {
    int64_t key;
    const char* answer;
    const char* name;
  };
  const Item items[] = {
      {6, "5", "Шаг номеров операций"},
      {16, "5", "Номер первой операции"},
      {21, "005/1/1/1", "Место: заготовительная"},
      {22, "010/2/1/3", "Место: токарная"},
      {23, "АО «ДМЗ»", "Предприятие"},
      {24, "Цех 2", "Подразделение"},
      {77, "2", "Общие данные детали"},
      {168, "0", "Режимы и нормы"},
      {1990, "21", "Первый ключ мест операций"},
      {1991, "22", "Последний ключ мест операций"},
  };
  std::string name = std::string(argv[1]) + "/FIRM.DAT";
  RecordFile f;
  CreateRecordFile(f, 6, name, 1, 0);
  std::vector<uint8_t> out(kDataHeaderSize);
  DataHeader h;
  h.databaseType = 1;
  h.dateStamp = DosDateTime(std::time(nullptr));
  h.Encode(out.data());
  for (const Item& it : items) {
    uint8_t rec[2 + 67] = {};
    PutU16(rec, 67);
    PutI64(rec + 2, it.key);
    PutString(rec + 2 + 8, 18, W(it.answer));
    PutString(rec + 2 + 27, 39, W(it.name));
    out.insert(out.end(), rec, rec + sizeof rec);
  }
  WriteRecords(f, out.data(), static_cast<int64_t>(out.size()));
  FlushRecordFile(f);
  CloseRecordFile(f);
  if (ErrorPending()) {
    std::fprintf(stderr, "sovir_sample_table: cannot write %s (code %d)\n", name.c_str(),
                 TakeError());
    return 1;
  }
  std::printf("%s: %zu records\n", name.c_str(), sizeof items / sizeof items[0]);
  return 0;
}
