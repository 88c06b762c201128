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
  std::string_view label;  // the table's short column label ("Req'd"), from counter_table
  std::string_view name;   // its name in a legend ("Requested"), from counter_table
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

// The member for `counter`, in part `part` of its group, under the
// counter's label and legend name from counter_table.
constexpr GroupMember member(Counter counter, std::size_t part) {
  return {counter, counter_info(counter).label, counter_info(counter).legend, part};
}

inline constexpr GroupMember command_members[] = {member(start_cmds, 0), member(fill_cmds, 0), member(end_cmds, 0),
                                                  member(no_first, 0),   member(no_second, 0), member(no_third, 0)};
inline constexpr GroupMember byte_members[] = {
    member(bytes_requested, 0), member(bytes_transmitted, 0), member(bytes_overwritten, 1), member(bytes_too_old, 1),
    member(bytes_ended, 1),     member(bytes_fopen_error, 1), member(bytes_pfh_error, 1)};
inline constexpr GroupMember directory_members[] = {member(dir_requests, 0), member(dir_bytes_transmitted, 1)};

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
