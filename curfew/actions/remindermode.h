#pragma once

// How reminders are given (the option group "８、提醒方式"): the voice clips, the blinking window,
// or both.
enum class ReminderMode { Voice, Blink, Both };
