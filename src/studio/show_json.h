// The show and its frames as the studio's page holds them, in JSON. A show
// from the page is checked as strictly as a show file, with the same
// sentences, each naming the item by its place ("item 3: ...").
#ifndef XBM2GTB_SHOW_JSON_H
#define XBM2GTB_SHOW_JSON_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frames/frames.h"
#include "show/show.h"

// {"defaults": {...}, "items": [{"kind": "picture", "source": "logo.svg",
// "options": {"delay": "3000"}, "repeat": 1}, {"kind": "pause", "pause":
// 500}, {"kind": "drawing", "drawing": ["#...", ...]}, ...]}. Option values
// are texts, as on the command line. The output folder is no part of it:
// the page never names a place on the machine.
nlohmann::json ShowToJson(const Show& show);
nlohmann::json ItemToJson(const ShowItem& item);

// False, with the sentence that says the first mistake, for anything a
// show file could not hold. `show.output` is left as it was.
bool ShowFromJson(const nlohmann::json& json, Show& show, std::string& error);
// An item, checked beside the show's `defaults` (read first).
bool ItemFromJson(const nlohmann::json& json, std::size_t place, const std::map<std::string, std::string>& defaults,
                  ShowItem& item, std::string& error);
bool DefaultsFromJson(const nlohmann::json& json, std::map<std::string, std::string>& defaults,
                      std::string& error);

// [{"bytes": the display file in hexadecimal, "delay": ms, "rows": 16
// rows of 48 "0" and "1"}, ...]
nlohmann::json FramesToJson(const std::vector<Frame>& frames);

// {"options": every option of the table (name, kind of value, the kinds of
// item it applies to, choices, default, its range as numbers, what a
// refusal expects, help), "repeat": its limits}, for the page to build its
// controls and checks from.
nlohmann::json OptionsToJson();

// The fonts -font knows, with their sizes, packages and whether each is
// installed.
nlohmann::json FontsToJson();

#endif
