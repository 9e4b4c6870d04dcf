// The data of the route card and the route-operation card: one record per
// operation with its printed fields, its transitions and tools, the line
// sets built from them, and the sequence of bands a card prints.
//
// Line letters and texts are CP1251.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "documents/core/headervalues.h"
#include "documents/core/operationvalues.h"
#include "documents/core/planimage.h"

namespace sovir::documents {

struct Transition {
  std::string text;         // without a leading "@" or "$"
  bool routeLevel = false;  // concept 1971 is 1, or the text began with "@"
  std::vector<Tool> tools;  // in plan order
};

struct RouteOperation {
  // The printed fields by name: Ceh, Уч, Рм, Опер, NameOper, Код,
  // Код_оборудования, См, Проф, Р, Ут, Кр, КОИД, Ен, Оп, Кшт, Тпз, Тшт.
  Variables fields;
  std::string document;  // the whole trimmed document designation (2043)
  std::string listText;  // number + three blanks + name: the dialog's list
  std::vector<Transition> transitions;
};

// The plan's operations in route order. A tool's kind is its concept 1980,
// else the kind of the tool before it in the same transition, else the kind
// of its table (the tool key's table number), else 1.
std::vector<RouteOperation> ReadRouteOperations(const PlanImage& plan);

// Line letters.
extern const std::string kLetterO;  // "О": transition lines
extern const std::string kLetterT;  // "Т": tool lines

struct CardLine {
  std::string letter;
  std::string text;
};

// The operation's content lines: for each transition that is not route-level,
// its text as О lines, then its tools by kind (one group per kind, each tool
// "designation;", joined with blanks) as Т lines. `transitionsOnly` leaves
// the Т lines out.
std::vector<CardLine> ContentLines(const RouteOperation& op, size_t maxLen,
                                   bool transitionsOnly = false);
// The О lines of the operation's route-level transitions, in order.
std::vector<CardLine> RouteLevelLines(const RouteOperation& op, size_t maxLen);
// The operation's tools, each kind and designation once, sorted by kind and
// designation, joined with "; ", as Т lines.
std::vector<CardLine> ToolListLines(const RouteOperation& op, size_t maxLen);

// The document designation cut for printing: the first `first` characters on
// the operation line, then pieces of `rest` characters.
std::vector<std::string> DocumentPieces(const std::string& document, size_t first, size_t rest);

// --- the card as a sequence of bands ---

enum class CardKind { Route, RouteOperation };

struct CardOptions {
  CardKind kind = CardKind::Route;
  int form = 1;              // 1, 2 or 3
  bool separators = false;   // "Строки-разделители"
  bool toolsAfter = false;   // "Инструмент после переходов" (CBIn)
  std::set<size_t> checked;  // indices of the checked operations
};

// Bands of a card. Every band but a separator is a numbered line.
enum class BandKind {
  RouteLevel,  // an О line of a route-level transition: PP
  Operation,   // the operation line (А; form 3: В): the operation's fields, OD
  Document,    // a continuation line of the document designation: ObDoc
  Equipment,   // the equipment and norms line (Б; form 3: Г/Д/Е)
  Content,     // a content line: AB, PPP
  Closing,     // the closing numbered line after an operation
  Separator,   // a separator line (only with "Строки-разделители")
};

struct CardBand {
  BandKind kind;
  size_t operation = 0;  // index into the operations
  Variables values;
};

struct CardLayout {
  size_t maxLen;        // characters of a transition or tool line
  size_t firstKod;      // document designation characters on the operation line
  size_t nextKod;       // on a continuation line
  std::string firstNN;  // form number printed on the first sheet
  std::string laterNN;  // on the later sheets
  int firstNomP;        // first line number of the first sheet
};
CardLayout LayoutOfForm(int form);

// The bands of the card in print order (the empty lines that fill the last
// sheet are the layout's). A separator follows every numbered band when
// separators are on.
std::vector<CardBand> CardBands(const std::vector<RouteOperation>& ops, const CardOptions& o);

}  // namespace sovir::documents
