// The change register file and its editing without windows: the bytes of a
// saved register, inserting and deleting rows, saving and reading back, and
// the registers that are refused.
#include "documents/core/changeregister.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "tests/foundation/test_support.h"

namespace sovir::documents {
namespace {

namespace fs = std::filesystem;

class ChangeRegisterTest : public sovir::test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    fs::create_directories(fs::path(dir_) / "P.KM3");
    plan_ = {dir_ + "/", "P"};
  }
  std::vector<uint8_t> Bytes() {
    std::ifstream in(RegisterPath(plan_), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream(RegisterPath(plan_), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  PlanLocation plan_;
};

RegisterRow Row(const char* change, const char* document) {
  RegisterRow r;
  r[0] = W(change);
  r[6] = W(document);
  return r;
}

TEST_F(ChangeRegisterTest, RecordLayout) {
  RegisterRow row{"1", "2,3", "", "", "", "12", W("АБВ.123-99")};
  const std::vector<uint8_t> bytes = EncodeRegister({row});
  ASSERT_EQ(bytes.size(), 32u + 2 + 113);
  EXPECT_EQ(bytes[0] + 256 * bytes[1], 302);
  for (int i = 2; i < 32; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[32] + 256 * bytes[33], 113);
  const uint8_t* r = bytes.data() + 34;
  // Each field: its length, its characters, at 0, 5, 21, 37, 53, 69, 76.
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], '1');
  EXPECT_EQ(r[5], 3);
  EXPECT_EQ(std::string(r + 6, r + 9), "2,3");
  EXPECT_EQ(r[21], 0);
  EXPECT_EQ(r[69], 2);
  EXPECT_EQ(r[76], 10);
  EXPECT_EQ(std::string(r + 77, r + 87), W("АБВ.123-99"));
  for (int i = 93; i < 113; ++i) EXPECT_EQ(r[i], 0) << i;
  // A text longer than its field is cut to it.
  std::vector<RegisterRow> back;
  RegisterRow wide{"12345", std::string(20, 'x'), "", "", "", "", ""};
  ASSERT_EQ(DecodeRegister(EncodeRegister({wide}), back), 0);
  EXPECT_EQ(back.at(0)[0], "1234");
  EXPECT_EQ(back.at(0)[1], std::string(15, 'x'));
}

TEST_F(ChangeRegisterTest, InsertAtStartSaveThreeRowsAndReopen) {
  // The new file is written beside the register, never in the system's
  // temporary folder (another file system, where the rename would fail).
  sovir::test::EnvVar tmp("TMPDIR", (dir_ + "/no such folder").c_str());
  RegisterEditor e;
  // A missing register is created with the header alone.
  ASSERT_EQ(e.Open(RegisterPath(plan_)), 0);
  EXPECT_EQ(Bytes(), EncodeRegister({}));
  ASSERT_EQ(e.Rows().size(), 1u);  // one empty row to type in
  ASSERT_TRUE(e.SetCell(0, 0, "2"));
  ASSERT_TRUE(e.SetCell(0, 6, "ДОК-2"));
  // On row 1 the editor asks; yes puts the new empty row first.
  ASSERT_TRUE(e.InsertAsks());
  e.Insert(true);
  EXPECT_EQ(e.Current(), 0u);
  EXPECT_EQ(e.Rows()[0], RegisterRow{});
  EXPECT_EQ(e.Rows()[1], Row("2", "ДОК-2"));
  ASSERT_TRUE(e.SetCell(0, 0, "1"));
  ASSERT_TRUE(e.SetCell(0, 6, "ДОК-1"));
  // Elsewhere the new row goes after the current one without a question.
  e.SetCurrent(1);
  EXPECT_FALSE(e.InsertAsks());
  e.Insert(false);
  EXPECT_EQ(e.Current(), 2u);
  ASSERT_TRUE(e.SetCell(2, 0, "3"));
  EXPECT_TRUE(e.Changed());
  ASSERT_EQ(e.Save(), 0);
  EXPECT_FALSE(e.Changed());
  const std::vector<RegisterRow> want = {Row("1", "ДОК-1"), Row("2", "ДОК-2"), Row("3", "")};
  EXPECT_EQ(Bytes(), EncodeRegister(want));
  // Nothing but the register is left in the plan's folder.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(fs::path(dir_) / "P.KM3"), fs::directory_iterator{}), 1);

  RegisterEditor again;
  ASSERT_EQ(again.Open(RegisterPath(plan_)), 0);
  EXPECT_EQ(again.Rows(), want);
  EXPECT_FALSE(again.Changed());
}

TEST_F(ChangeRegisterTest, DeleteRows) {
  RegisterEditor e;
  e.SetRows({Row("1", ""), Row("2", ""), Row("3", "")});
  e.SetCurrent(2);
  e.Delete();  // the last row: the cursor moves up
  EXPECT_EQ(e.Current(), 1u);
  EXPECT_EQ(e.Rows(), (std::vector<RegisterRow>{Row("1", ""), Row("2", "")}));
  e.SetCurrent(0);
  e.Delete();  // the rows below move up
  EXPECT_EQ(e.Current(), 0u);
  EXPECT_EQ(e.Rows(), (std::vector<RegisterRow>{Row("2", "")}));
  e.Delete();  // the only row is emptied
  EXPECT_EQ(e.Rows(), (std::vector<RegisterRow>{RegisterRow{}}));
  EXPECT_TRUE(e.Changed());
}

TEST_F(ChangeRegisterTest, CellsRefuseWhatTheFileCannotHold) {
  RegisterEditor e;
  EXPECT_TRUE(e.SetCell(0, 6, "№ 12-Ё"));
  EXPECT_FALSE(e.SetCell(0, 6, "12 ≠ 13"));
  EXPECT_FALSE(e.SetCell(0, 0, "中"));
  EXPECT_EQ(Cp1251ToUtf8(e.Rows()[0][6]), "№ 12-Ё");
  EXPECT_FALSE(e.SetCell(1, 0, "1"));  // no such row
}

TEST_F(ChangeRegisterTest, DamagedRegistersAreShownButNeverSavedOver) {
  const std::vector<uint8_t> good = EncodeRegister({Row("1", "A"), Row("2", "B")});
  auto with = [&](auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t rowsRead;
  } cases[] = {
      {"another version", with([](auto& b) { b[0] = 0x2f; }), 0},
      {"a record of 112 bytes", with([](auto& b) { b[32 + 115] = 112; }), 1},
      {"cut short", with([](auto& b) { b.resize(b.size() - 1); }), 1},
      {"shorter than the header", with([](auto& b) { b.resize(20); }), 0},
      {"a text longer than its field", with([](auto& b) { b[34] = 5; }), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.bytes);
    RegisterEditor e;
    EXPECT_EQ(e.Open(RegisterPath(plan_)), kRegisterDamaged);
    EXPECT_TRUE(e.Damaged());
    EXPECT_EQ(e.Rows().size(), std::max<size_t>(c.rowsRead, 1));
    e.Insert(false);
    EXPECT_EQ(e.Save(), kRegisterDamaged);
    EXPECT_EQ(Bytes(), c.bytes);
  }
}

}  // namespace
}  // namespace sovir::documents
