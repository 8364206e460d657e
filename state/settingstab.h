#pragma once

// The tabs of the settings screen, in their order; the model keeps the one to show.
enum class SettingsTab { general, security, backups, permissions, updates };
