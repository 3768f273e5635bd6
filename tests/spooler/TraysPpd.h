#pragma once

namespace galbures::test {

// The lines a PPD gives four paper sources with: English texts, and French
// translations of two of them, one in UTF-8 and one with a byte written in
// hexadecimal (Latin-1's "é").
inline constexpr const char *kTraysPpdLines = "*OpenUI *InputSlot/Media Source: PickOne\n"
                                              "*DefaultInputSlot: Auto\n"
                                              "*InputSlot Auto/Auto Select: \"\"\n"
                                              "*InputSlot Tray1/Tray 1: \"\"\n"
                                              "*InputSlot Tray2/Tray 2: \"\"\n"
                                              "*InputSlot Manual/Manual Feed: \"\"\n"
                                              "*CloseUI: *InputSlot\n"
                                              "*fr.Translation InputSlot/Source: \"\"\n"
                                              "*fr.InputSlot Auto/Sélection automatique: \"\"\n"
                                              "*fr.InputSlot Tray1/Bac sup<E9>rieur (500 "
                                              "feuilles): \"\"\n";

} // namespace galbures::test
