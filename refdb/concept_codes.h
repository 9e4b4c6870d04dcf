// Concept codes the programs rely on by number. Everything else about a
// concept (type, limits, name, value list) is data in CONSEPT and CONSVAL;
// these are the few whose meaning the code itself knows. Grouped by where
// their value lives.
#pragma once

#include <cstdint>

namespace sovir::concepts {

// --- operands of the rule language ---------------------------------------
constexpr uint16_t kUpperDeviation = 48;   // the upper deviation of the last concept read
constexpr uint16_t kLowerDeviation = 49;   // the lower deviation of the last concept read
constexpr uint16_t kTableMultiplier = 96;  // multiplies class-4 common tables unless mode 1

// --- title block (common data, kind 11) -----------------------------------
constexpr uint16_t kEnterpriseName = 2000;  // "Наименование предприятия"
constexpr uint16_t kDevelopedBy = 2001;     // "Разраб." signature
constexpr uint16_t kCheckedBy = 2002;       // second signature (role in 2023)
constexpr uint16_t kApprovedBy = 2003;      // third signature (role in 2024)
constexpr uint16_t kMetrologyBy = 2004;     // fourth signature (role in 2025)
constexpr uint16_t kStandardsBy = 2005;     // fifth signature (role in 2026)
constexpr uint16_t kCheckedRole = 2023;     // role of 2002, "Провер." at first
constexpr uint16_t kApprovedRole = 2024;    // role of 2003, "Утв." at first
constexpr uint16_t kMetrologyRole = 2025;   // role of 2004, "М.эксп." at first
constexpr uint16_t kStandardsRole = 2026;   // role of 2005, "Н.контр." at first
constexpr uint16_t kDate = 2029;            // the plan's date, dd.mm.yyyy
constexpr uint16_t kLiteral = 2013;         // "Литера"
constexpr uint16_t kMassUnit = 2016;        // "Ев", unit of the mass
constexpr uint16_t kSpecialInstructions = 2063;  // "Особые указания"
constexpr uint16_t kDocumentSetNumber = 2008;    // registration number of the document set
constexpr uint16_t kRouteCardNumber = 2009;      // of the route card
constexpr uint16_t kDocumentListNumber = 2010;   // of the list of documents
constexpr uint16_t kToolingListNumber = 2011;    // of the tooling list
constexpr uint16_t kOperationCardNumber = 2012;  // of the operation card; operations of class 3
constexpr uint16_t kKitCardNumber = 2014;        // of the kit card
constexpr uint16_t kSketchCardNumber = 2020;     // of the sketch card
constexpr uint16_t kControlCardNumber = 2021;    // of the control card; operations of class 1
constexpr uint16_t kFitterCardNumber = 2022;     // of the fitter's card; operations of class 2
constexpr uint16_t kPartsListToNumber = 2027;    // of the list of parts to a typical operation
constexpr uint16_t kPartsListTtpNumber = 2028;   // of the list of parts to a typical process
constexpr uint16_t kBatchSize = 72;              // "ОП", the production batch
constexpr uint16_t kPartCount = 76;              // "Кол. деталей"
constexpr uint16_t kNormUnit = 86;               // "Ен", the norming unit
constexpr uint16_t kNormCoefficient = 712;       // correction coefficient of the norms
constexpr uint16_t kNormMode = 1957;             // norming mode: 1 Тнш, 2 То
constexpr uint16_t kDesignation = 2006;          // "Обозначение детали"
constexpr uint16_t kPartName = 2007;             // "Наименование детали"
constexpr uint16_t kPartMass = 73;               // "Масса детали"
constexpr uint16_t kMaterialNorm = 75;           // "Норма расхода"
constexpr uint16_t kUtilization = 260;           // "Ким", material utilization

// --- design data (kind 10) and the part ------------------------------------
constexpr uint16_t kHardnessKind = 140;      // hardness kind of the blank's material
constexpr uint16_t kHardnessFrom = 141;      // hardness "от"
constexpr uint16_t kHardnessTo = 142;        // hardness "до"
constexpr uint16_t kBlankMass = 74;          // "Масса заготовки"
constexpr uint16_t kMaterialKindCode = 100;  // material kind code
constexpr uint16_t kMaterialKind = 2019;     // "Вид материала"
constexpr uint16_t kBlankProfile = 2030;     // "Профиль, вид заготовки"
constexpr uint16_t kMaterialText = 2015;  // "Сортамент, наименование и марка материала"
constexpr uint16_t kMaterialCode = 251;  // "Код материала", the material's key
constexpr uint16_t kGradeCode = 165;     // grade code, the last four digits of the material's key

// --- operation (level 20) -------------------------------------------------
constexpr uint16_t kWorkshop = 80;             // "Цех"
constexpr uint16_t kSection = 81;              // "Уч."
constexpr uint16_t kWorkplace = 714;           // "Рм."
constexpr uint16_t kOperationCode = 102;       // the operation's code (OPERAT key)
constexpr uint16_t kOperationNumber = 1961;    // the operation's number
constexpr uint16_t kOperationName = 2040;      // the operation's name
constexpr uint16_t kOperationProgram = 2041;   // the operation's program designation
constexpr uint16_t kOperationDocument = 2043;  // the operation's documents
constexpr uint16_t kRegistration = 2049;       // the operation's registration number

// --- operation norms (levels 20 and 30; the norm line Е) -----------------
constexpr uint16_t kShift = 1960;              // "См"
constexpr uint16_t kProfession = 2044;         // "Проф"
constexpr uint16_t kGrade = 82;                // "Разр", the worker's grade
constexpr uint16_t kWorkingConditions = 184;   // "Ут"
constexpr uint16_t kWorkers = 273;             // "Кр", number of workers
constexpr uint16_t kPartsAtOnce = 78;          // "Коид", parts made at once
constexpr uint16_t kPieceCoefficient = 271;    // Кшт, the piece-time coefficient
constexpr uint16_t kOperationSetupTime = 278;  // Тпз of the operation
constexpr uint16_t kPieceTimeTotal = 279;      // Тшт of the operation
constexpr uint16_t kOperationMainTime = 280;   // То of the operation (mode 2)
constexpr uint16_t kOperationAuxTime = 1964;   // Тв of the operation
constexpr uint16_t kFixtureCount = 107;        // tool lines of kind 2 (fixtures) in the operation

// --- equipment (level 30) -------------------------------------------------
constexpr uint16_t kEquipmentCondition = 101;  // key of the equipment's selection condition
constexpr uint16_t kEquipmentCode = 2045;      // the equipment's code ("Код")
constexpr uint16_t kEquipmentName = 2046;  // "Наименование оборудования"
constexpr uint16_t kCoolant = 2048;        // the coolant
constexpr uint16_t kEquipmentKey = 1965;   // the equipment item's key; absent: none chosen

// --- transition (level 40) ------------------------------------------------
constexpr uint16_t kTransitionKey = 103;      // the transition's PHCONT key; 0 typed by hand
constexpr uint16_t kRouteLevel = 1971;        // 1: a route-level transition
constexpr uint16_t kNormTable = 1976;         // the transition's time-norm table
constexpr uint16_t kRegimeProgram = 1977;     // key of the cutting-regime program
constexpr uint16_t kNextAllowanceRow = 1979;  // not 0: allowance tables take the row after
constexpr uint16_t kTransitionText = 2056;    // the transition's text
constexpr uint16_t kLength = 93;              // length machined
constexpr uint16_t kDiameter = 94;            // diameter machined
constexpr uint16_t kPasses = 259;             // number of passes
constexpr uint16_t kDepth = 265;              // depth of cut
constexpr uint16_t kSetupTime = 282;          // Тпз
constexpr uint16_t kAuxiliaryTime = 286;      // Тв
constexpr uint16_t kServiceAllowance = 298;   // Тотд+Тобс+..., percent (mode 2)
constexpr uint16_t kPieceTime = 283;          // Тнш, the time of norming mode 1
constexpr uint16_t kMainTime = 285;           // То, the time of norming mode 2

// --- tools (level 50) -----------------------------------------------------
constexpr uint16_t kToolNumber = 290;        // the tool's position
constexpr uint16_t kToolKey = 770;           // the tool's TOOLS key
constexpr uint16_t kToolDesignation = 2059;  // the tool's designation
constexpr uint16_t kToolKindNumber = 1980;   // tool kind 1..7 of the tool line
constexpr uint16_t kToolSet = 1981;          // the tool set

// --- cutting regime (level 70) --------------------------------------------
constexpr uint16_t kFeed = 62;          // feed
constexpr uint16_t kSpeed = 63;         // spindle speed
constexpr uint16_t kVelocity = 287;     // cutting speed
constexpr uint16_t kSpeedSeries = 920;  // the machine's series of spindle speeds

}  // namespace sovir::concepts
