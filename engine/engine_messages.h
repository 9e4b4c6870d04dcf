// Catalogue numbers of the messages the engine reports (texts in
// resources/design.msg). The message parameters are set by the reporter:
// %K the program's key, %W the PC or the formula line, %I a number.
#pragma once

namespace sovir {

constexpr int kConstantAsVariable = 1001;     // a constant or 48/49 as a destination
constexpr int kIncompatibleOperands = 1002;   // text with non-text
constexpr int kFormulaDivisionByZero = 1005;  // also TG where cos is 0
constexpr int kFormulaNonPositivePower = 1006;
constexpr int kFormulaInvalidOperation = 1007;
constexpr int kNoFormula = 1008;
constexpr int kFormulaCallFailed = 1009;  // ФОРМУЛА in a program
constexpr int kTableCallFailed = 1010;    // ТАБЛИЦА in a program
constexpr int kRunsTooDeep = 1011;
constexpr int kNoCommonTable = 1012;
constexpr int kBadProgramRecord = 1014;    // too short, or no marker 254
constexpr int kPowerOfNonPositive = 1018;  // ** in a program
constexpr int kInvalidOperand = 1019;      // a function of a text, an overflow
constexpr int kFormulaNegativeRoot = 1026;
constexpr int kNoAllowanceSection = 1042;
constexpr int kNoAllowanceTable = 1043;
constexpr int kAllowanceSizeBeyondColumns = 1044;
constexpr int kAllowanceRowUnreadable = 1173;
constexpr int kAllowanceZeroSize = 1174;
constexpr int kTableCorrectionFailed = 1503;
// Tool selection.
constexpr int kBadToolSubstitution = 1060;
constexpr int kNoAlgorithmicToolTable = 1061;
constexpr int kNoToolRecord = 1062;
constexpr int kNoToolTableHeading = 1063;
constexpr int kToolTableUndefined = 1064;
constexpr int kToolTableEmpty = 1065;
constexpr int kToolForEquipment = 1066;  // box
constexpr int kNoToolTable = 1067;       // box
constexpr int kKitByHand = 1068;         // box
constexpr int kToolNestingTooDeep = 1069;
constexpr int kOptimizationFormulaFailed = 1090;
constexpr int kOptimizationFormulaTooDeep = 1091;
constexpr int kNoOptimizationFormula = 1092;
constexpr int kNoSuitableTool = 1093;          // box
constexpr int kListOfAlgorithmicTable = 1094;  // box
constexpr int kNoToolsInTable = 1095;          // box
constexpr int kToolRestartsExceeded = 1096;
constexpr int kNoToolSlide = 1120;  // box
constexpr int kNoToolCondition = 1121;
constexpr int kNoToolInformation = 1122;  // box
constexpr int kNoSuchTool = 1123;         // box
constexpr int kMissingTransitionRecord = 1172;
// Cutting regimes and time norms.
constexpr int kNoSeriesRow = 1071;           // %I the table, %W the row
constexpr int kSeriesWithoutValues = 1072;   // %W the row
constexpr int kNormTableFailed = 1080;       // ДОБАВИТЬ ИЗ ТАБЛИЦЫ, %I the table
constexpr int kNormProgramFailed = 1081;     // algorithmic norm table, %I the transition
constexpr int kRegimesHeading = 3020;        // protocol: the automatic regime run
constexpr int kNormingHeading = 3022;        // protocol: norming
constexpr int kRegimeTransitionText = 3023;  // protocol: a transition, %K its key
constexpr int kOperationText = 3024;         // protocol: %K the code, %I the number
constexpr int kSetupTimeText = 3025;         // protocol: Тпз = %R
constexpr int kPieceTimeText = 3026;         // protocol: Тнш = %R
constexpr int kAuxiliaryTimeText = 3027;     // protocol: Тв = %R
constexpr int kMainTimeText = 3028;          // protocol: То = %R
constexpr int kAllowanceText = 3029;         // protocol: the allowance in percent
constexpr int kRegimesRunStatus = 3250;
constexpr int kRegimesFinished = 3251;
constexpr int kRegimesStopped = 3252;
constexpr int kStopRunQuestion = 3253;
constexpr int kSubOperationQuestion = 3254;
constexpr int kFeedBelowSeries = 3255;   // box
constexpr int kSpeedBelowSeries = 3256;  // box
constexpr int kNormingStatus = 3270;
constexpr int kNormingFinished = 3271;
constexpr int kNormingStopped = 3272;
constexpr int kFormulaValueText = 3030;  // protocol: a formula's value
constexpr int kFormulaKeyText = 3070;    // protocol: a formula is evaluated

}  // namespace sovir
