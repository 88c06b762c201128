// The counter groups that the table, the charts and the totals show: which
// counters, in which order, under which labels.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "log/counters.h"

namespace airtally {

enum class CounterGroup { commands, bytes, directories };

// One counter of a group.
struct GroupMember {
  Counter counter;
  std::string_view label;  // the table's short column label ("Req'd")
  std::string_view name;   // its name in a legend ("Requested")
  std::size_t part;        // the part of the group it belongs to (a chart panel)
};

// A group: its title, its counters in the table's column order, and the
// names of its parts (the bytes moved and the bytes not sent, say).
struct GroupInfo {
  std::string_view title;
  std::span<const GroupMember> members;
  std::span<const std::string_view> parts;
};

namespace group_detail {

using enum Counter;

inline constexpr GroupMember command_members[] = {
    {start_cmds, "Start", "Start", 0}, {fill_cmds, "Fill", "Fill", 0}, {end_cmds, "End", "End", 0},
    {no_first, "NO-1", "NO-1", 0},     {no_second, "NO-2", "NO-2", 0}, {no_third, "NO-3", "NO-3", 0}};
inline constexpr GroupMember byte_members[] = {
    {bytes_requested, "Req'd", "Requested", 0},   {bytes_transmitted, "Tx'd", "Transmitted", 0},
    {bytes_overwritten, "OvrWr", "Overwritten", 1}, {bytes_too_old, "TooOld", "Too old", 1},
    {bytes_ended, "Ended", "Ended", 1},           {bytes_fopen_error, "Fopen", "Fopen error", 1},
    {bytes_pfh_error, "PFHerr", "PFH error", 1}};
inline constexpr GroupMember directory_members[] = {{dir_requests, "Requests", "Requests", 0},
                                                    {dir_bytes_transmitted, "Tx'd", "Bytes transmitted", 1}};

inline constexpr std::string_view command_parts[] = {"commands"};
inline constexpr std::string_view byte_parts[] = {"bytes", "bytes not sent"};
inline constexpr std::string_view directory_parts[] = {"requests", "bytes"};

inline constexpr GroupInfo groups[] = {{"Commands", command_members, command_parts},
                                       {"Bytes", byte_members, byte_parts},
                                       {"Directories", directory_members, directory_parts}};

}  // namespace group_detail

constexpr const GroupInfo& group_info(CounterGroup group) {
  return group_detail::groups[static_cast<std::size_t>(group)];
}

}  // namespace airtally
