# The demo database as built from resources/demo-db: every table sound, and
# the plant's cutting data, time norms and allowances give the figures worked
# out by hand below.
#
#   cmake -DSVDB=path/to/svdb -DDB=path/to/demo-db -P demo_db_test.cmake
#
# svdb eval runs a program with the plain interpreter: it does not fit n and S
# to the machine's series (the workstation does so as the program assigns
# them). The figures after fitting are checked by evaluating the formulas of V
# and То with the fitted values.
foreach(v SVDB DB)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "demo_db_test.cmake needs -D${v}=...")
  endif()
endforeach()

# expect_assigned(what CODE PREFIX ...): the last value the run assigned to
# concept CODE begins with PREFIX (the value as the text form writes it).
include(${CMAKE_CURRENT_LIST_DIR}/svdb_test_support.cmake)
function(expect_assigned what)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs code prefix)
    string(REGEX MATCHALL "assigned: \\(${code}\\) [^\n]*" lines "${OUT}")
    if(NOT lines)
      message(FATAL_ERROR "${what}: nothing assigned to ${code} in\n${OUT}\n${ERR}")
    endif()
    list(POP_BACK lines last)
    string(REGEX REPLACE "^.* = " "" value "${last}")
    string(FIND "${value}" "${prefix}" at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "${what}: (${code}) = ${value}, expected ${prefix}...\n${OUT}")
    endif()
  endwhile()
endfunction()

run(0 ${SVDB} check ${DB})
expect("check" "all sound")

# Steel 45: machinability group 1, Rm 650 МПа.
set(STEEL45 --set 5106=1 --set 5108=650)

# Rough turning (300000102) of Ø50 over 100 mm, allowance 2 mm a side,
# cutter Т15К6 (5301 = 1) with φ = 45°, tool life T = 60 min, on a lathe of
# 11 kW with η 0.75 (the 16К20: N·η = 8.25 kW):
#   one pass on the whole allowance: t = 2 mm
#   S (table 942: D <= 60, steel, t <= 3) = 0.5 mm/rev
#   Cv, y (tables 938, 939: steel, 0.3 < S <= 0.7) = 350, 0.35; x = 0.15, m = 0.2
#   Kmv = Kг (750 / Rm)^nv = 1.0 * (750 / 650)^1.0 = 1.153846
#   Kv = Kmv * Knv (rough, rolled with scale: 0.9) * Kuv (Т15К6: 1.0) * Kфv (45°: 1.0) = 1.038462
#   V = 350 * 1.038462 / (60^0.2 * 2^0.15 * 0.5^0.35)
#     = 363.4615 / (2.267933 * 1.109569 * 0.784584) = 363.4615 / 1.974350 = 184.092 m/min
#   Pz = 10 * 300 * t * S^0.75 * V^-0.15 * (Rm / 750)^0.75
#      = 3000 * 2 * 0.594604 * 0.457340 * 0.898234 = 1465.6 N
#   N = Pz * V / 61200 = 1465.6 * 184.092 / 61200 = 4.4085 kW <= 8.25: one pass
#   n = 1000 * 184.092 / (3.14159265 * 50) = 184092 / 157.0796 = 1171.96 rev/min
#   l1 (table 945: φ 45°, t 2) = 2 * ctg 45° + 2 = 4 mm, Lр = 100 + 4 = 104 mm
#   То = 104 * 1 / (1171.96 * 0.5) = 0.1774798 min
set(LATHE_POWER --set 5201=11 --set 5202=0.75)
run(0 ${SVDB} eval ${DB} 300000102 --set 94=50 --set 93=100 --set 5007=2 ${STEEL45}
    --set 5301=1 --set 5305=60 --set 5302=45 ${LATHE_POWER})
expect("rough turning" "result: 1")
expect_assigned("rough turning" 259 1 265 2.0 62 0.5 5402 350.0 5404 0.35 5407 1.15384
                5406 1.03846 5401 184.09 5410 1465.5 5411 4.408 63 1171.96 287 184.09 5414 4.0
                5415 104.0 285 0.177479)
# Ø100, allowance 8 mm a side: in one pass the power exceeds the lathe's.
#   S (table 942: D <= 100, steel, t <= 8) = 0.5 mm/rev
#   V = 363.4615 / (2.267933 * 8^0.15 * 0.784584) = 363.4615 / 2.430578 = 149.54 m/min
#   Pz = 3000 * 8 * 0.594604 * 149.54^-0.15 * 0.898234 = 6048.1 N, N = 14.777 kW
#   i = INT((14.777 / 8.25)^1.18) = INT(1.989) = 2, t = 4 mm at the same feed:
#   V = 363.4615 / (2.267933 * 4^0.15 * 0.784584) = 165.913 m/min, Pz = 2977.3 N,
#   N = 2977.3 * 165.913 / 61200 = 8.071 kW <= 8.25
#   n = 1000 * 165.913 / (3.14159265 * 100) = 528.12 rev/min
#   l1 (φ 45°, t 4) = 6 mm, То = 106 * 2 / (528.12 * 0.5) = 0.802853 min
run(0 ${SVDB} eval ${DB} 300000102 --set 94=100 --set 93=100 --set 5007=8 ${STEEL45}
    --set 5301=1 --set 5305=60 --set 5302=45 ${LATHE_POWER})
expect("rough turning beyond the power" "result: 1")
expect_assigned("rough turning beyond the power" 259 2 265 4.0 62 0.5 5401 165.91 5410 2977.2
                5411 8.071 63 528.11 5415 106.0 285 0.80285)
# On the 16К20 (spindle speeds ... 1000, 1250 ...; S 0.5 is in its feed series)
# n becomes 1000: V = 3.14159265 * 50 * 1000 / 1000 = 157.0796 m/min,
# То = 104 * 1 / (1000 * 0.5) = 0.208 min.
run(0 ${SVDB} eval ${DB} 7 --set 94=50 --set 63=1000)
expect("speed at the fitted n" "result: 0" "value: O:157.079")
run(0 ${SVDB} eval ${DB} 10 --set 5415=104 --set 259=1 --set 63=1000 --set 62=0.5)
expect("main time at the fitted n" "result: 0" "value: O:0.208\n")

# Drilling (300000151) Ø20 to a depth of 40 mm, drill Р6М5 (5301 = 5), T = 45 min:
#   t = 20 / 2 = 10 mm, i = 1
#   S (table 944: D <= 20, steel, column of transition 151) = 0.30 mm/rev
#   Cv, y (tables 940, 941: steel, S > 0.2) = 9.8, 0.5; x = 0, m = 0.2, q = 0.4
#   Kmv = 1.0 * (750 / 650)^0.9 = e^(0.9 * 0.143101) = 1.137452
#   Kv = Kmv * Knv (1.0) * Kuv (Р6М5: 1.0) * Klv (L/D = 2 <= 3: 1.0) = 1.137452
#   V = 9.8 * 20^0.4 * 1.137452 / (45^0.2 * 10^0 * 0.3^0.5)
#     = 9.8 * 3.314454 * 1.137452 / (2.141127 * 0.547723) = 36.9463 / 1.172744 = 31.504 m/min
#   n = 1000 * 31.504 / (3.14159265 * 20) = 501.40 rev/min
#   l1 = 0.3 * 20 + 3 = 9 mm, Lр = 49 mm, То = 49 / (501.40 * 0.3) = 0.325751 min
run(0 ${SVDB} eval ${DB} 300000151 --set 94=20 --set 93=40 --set 103=151 ${STEEL45}
    --set 5301=5 --set 5305=45)
expect("drilling" "result: 1")
expect_assigned("drilling" 265 10.0 62 0.3 5402 9.8 5404 0.5 5406 1.13745 5401 31.504
                63 501.40 5415 49.0 285 0.32575)
# On the 2Н135 (speeds 355, 500, 710; feeds 0.28, 0.4): n = 500, S = 0.28,
# То = 49 / (500 * 0.28) = 0.35 min.
run(0 ${SVDB} eval ${DB} 10 --set 5415=49 --set 259=1 --set 63=500 --set 62=0.28)
expect("drilling main time at the fitted n and S" "value: O:0.35\n")

# Face milling (300000201) of a face 80 wide and 200 long, allowance 3 mm,
# rough stage; face mill Ø100, z = 8, Т15К6, T = 180 min:
#   i = INT(3 / 4) = 1, t = 3 mm; Sz (table 946: stage 1, steel) = 0.12 mm/tooth
#   Cv 332, x 0.1, y 0.4, m 0.2; q = 0.2, u = 0.2, p = 0; Kv = 1.153846 * 0.9 * 1.0 = 1.038462
#   V = 332 * 100^0.2 * 1.038462 / (180^0.2 * 3^0.1 * 0.12^0.4 * 80^0.2)
#     = 866.021 / (2.825235 * 1.116123 * 0.428225 * 2.402249) = 866.021 / 3.243823 = 266.975 m/min
#   n = 1000 * 266.975 / (3.14159265 * 100) = 849.81 rev/min
#   Sм = Sz z n = 0.12 * 8 * 849.809 = 815.817 mm/min
#   l1 = 0.5 * (100 - (100^2 - 80^2)^0.5) + 5 = 0.5 * (100 - 60) + 5 = 25 mm, Lр = 225 mm
#   То = 225 * 1 / 815.82 = 0.275797 min
run(0 ${SVDB} eval ${DB} 300000201 --set 94=80 --set 93=200 --set 5007=3 --set 5017=1 ${STEEL45}
    --set 5301=1 --set 5303=100 --set 5304=8 --set 5305=180)
expect("face milling" "result: 1")
expect_assigned("face milling" 265 3.0 5412 0.12 5402 332.0 5401 266.97 63 849.80
                5413 815.81 62 815.81 5414 25.0 5415 225.0 285 0.27579)
# On the 6Р12: n = 800 (800 <= 849.81 < 1000), Sм = 0.12 * 8 * 800 = 768 mm/min,
# table feed 630 (630 <= 768 < 800): То = 225 / 630 = 0.35714 min.
run(0 ${SVDB} eval ${DB} 33 --set 5412=0.12 --set 5304=8 --set 63=800)
expect("minute feed at the fitted n" "value: O:768.0")
run(0 ${SVDB} eval ${DB} 35 --set 5415=225 --set 259=1 --set 62=630)
expect("milling main time at the fitted feed" "value: O:0.35714")

# Allowance table 1 (finish turning after rough, on the diameter): Ø50 on a
# shaft 200 long: row D <= 50, column L <= 260: 1.3 mm with the rough size's
# h12 tolerance, -0.25 mm. A diameter above every row finds nothing.
run(0 ${SVDB} allowance ${DB} 1 --set 5001=50 --set 33=200)
expect("allowance" "result: 1" "value: O:1.3[-0.25,0.0]")
run(0 ${SVDB} allowance ${DB} 1 --set 5001=600 --set 33=200)
expect("allowance above every row" "result: 7")

# Common table 711 (auxiliary time of a turning transition), interpolated in
# both directions: D 75 between the columns D <= 50 and D <= 100, IT9 between
# the rows IT >= 10 and IT >= 8:
#   IT10 row: 0.24 + (0.28 - 0.24) * (75 - 50) / (100 - 50) = 0.26
#   IT8 row:  0.32 + (0.38 - 0.32) * 0.5 = 0.35
#   Тв = 0.26 + (0.35 - 0.26) * (9 - 10) / (8 - 10) = 0.305 min
run(0 ${SVDB} table ${DB} 711 --set 94=75 --set 5008=9)
expect("auxiliary time" "result: 0" "value: 0.305" "class: 3")
# Table 103 (main time of turning, class 4) for D 40, L 150, from the cells
# (D 30: L 100 0.262, L 200 0.524; D 50: 0.436, 0.873):
#   D 30: 0.262 + (0.524 - 0.262) * 0.5 = 0.393; D 50: 0.436 + (0.873 - 0.436) * 0.5 = 0.6545
#   То = 0.393 + (0.6545 - 0.393) * (40 - 30) / (50 - 30) = 0.52375 min;
# in norm mode 2 (the plant's) a class-4 value is multiplied by k (96): k = 2 gives 1.0475.
run(0 ${SVDB} table ${DB} 103 --set 94=40 --set 93=150)
expect("main time table" "value: 0.52375" "class: 4")
run(0 ${SVDB} table ${DB} 103 --set 94=40 --set 93=150 --set 96=2)
expect("main time table times k" "value: 1.0475")

# Algorithmic time norm of the set-up in a chuck (400000001) on a lathe
# (group 1, no CNC) for a part of 4 kg:
#   5506 = 1; Тпз (table 5) = 12 min
#   Тв (table 701, chuck row): 0.18 + (0.22 - 0.18) * (4 - 3) / (5 - 3) = 0.20 min
#   service 4 % (table 901), rest 4 % (table 902, up to 5 kg): 298 = 8 %
run(0 ${SVDB} eval ${DB} 400000001 --set 73=4 --set 5207=1 --set 5209=0)
expect("set-up norm" "result: 1")
expect_assigned("set-up norm" 5506 1 282 12.0 286 0.2 5503 4.0 5504 4.0 298 8.0)
# Turning norm (400000101), D 40, L 150, IT9: in norm mode 1 Тнш = 0.52375 (table
# 103 as above); Тв (table 711, D 40 between 20 and 50):
#   IT10: 0.20 + (0.24 - 0.20) * (40 - 20) / (50 - 20) = 0.226667
#   IT8:  0.28 + (0.32 - 0.28) * 2 / 3 = 0.306667
#   Тв = 0.226667 + (0.306667 - 0.226667) * 0.5 = 0.266667 min
# In mode 2 the main time is the regime program's: only Тв is assigned.
run(0 ${SVDB} eval ${DB} 400000101 --set 1957=1 --set 94=40 --set 93=150 --set 5008=9)
expect_assigned("turning norm, mode 1" 283 0.52375 286 0.26666)
run(0 ${SVDB} eval ${DB} 400000101 --set 1957=2 --set 94=40 --set 93=150 --set 5008=9)
expect_assigned("turning norm, mode 2" 286 0.26666)
string(FIND "${OUT}" "(283)" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "turning norm, mode 2: Тнш assigned\n${OUT}")
endif()

# Equipment conditions: a part Ø300 x 1500 mm does not fit the 16К20 with
# 1000 mm between centres (84110001) and fits the one with 2000 mm (84110002).
run(0 ${SVDB} eval ${DB} 84110001 --set 31=300 --set 33=1500)
expect("16К20 РМЦ 1000" "result: 0")
run(0 ${SVDB} eval ${DB} 84110002 --set 31=300 --set 33=1500)
expect("16К20 РМЦ 2000" "result: 1")

# Tool conditions: a hole Ø20 without a tolerance takes the drill Ø20
# (140500014: 19.95 <= D <= 20.05) and not the drill Ø18 (140500013).
run(0 ${SVDB} eval ${DB} 140500014 --set 5005=20)
expect("drill Ø20" "result: 1")
run(0 ${SVDB} eval ${DB} 140500013 --set 5005=20)
expect("drill Ø18" "result: 0")

# Piece-time coefficients by the type of production (5505): table 1 for
# norm mode 1, table 2 for mode 2; small-batch production (2) gives 1.09 and
# 1.15, and a plan without the type gets -1 (the workstation then takes 1).
run(0 ${SVDB} table ${DB} 1 --set 5505=2)
expect("Кшт, mode 1" "result: 0" "value: 1.09" "class: 1")
run(0 ${SVDB} table ${DB} 2 --set 5505=2)
expect("Кшт, mode 2" "result: 0" "value: 1.15" "class: 6")
run(1 ${SVDB} table ${DB} 2)
expect("Кшт without the type of production" "result: -1")

# Gear hobbing: the 5К310 cuts wheels up to Ø200 and module 4; the hob is
# chosen by the wheel's module (5019).
run(0 ${SVDB} eval ${DB} 84270001 --set 31=120 --set 5019=3)
expect("5К310, module 3" "result: 1")
run(0 ${SVDB} eval ${DB} 84270001 --set 31=120 --set 5019=5)
expect("5К310, module 5" "result: 0")
run(0 ${SVDB} eval ${DB} 140630002 --set 102=4270 --set 103=301 --set 5019=2.5)
expect("hob m 2,5 for module 2.5" "result: 1")
run(0 ${SVDB} eval ${DB} 140630001 --set 102=4270 --set 103=301 --set 5019=2.5)
expect("hob m 2 for module 2.5" "result: 0")
