// host/natives.h - one wrapper per game native the plug-in calls, by hash.
#pragma once
#include <cstdint>

using Entity = std::int32_t;
using Ped = std::int32_t;
using Vehicle = std::int32_t;

Ped PLAYER_PED_ID();                                               // 0xD80958FC74E988A6
Vehicle GET_VEHICLE_PED_IS_USING(Ped ped);                         // 0x6094AD011A2EA87D
Vehicle GET_PLAYERS_LAST_VEHICLE();                                // 0xB6997A7EB3F5C8C0
bool DOES_ENTITY_EXIST(Entity entity);                             // 0x7239B21A38F536BA
bool IS_PLAYER_DEAD(Ped ped);                                      // 0x424D4687FA1E5652
bool IS_ENTITY_DEAD(Entity entity);                                // 0x5F9532F3B5CC2551
bool IS_PED_IN_VEHICLE(Ped ped, Vehicle vehicle, bool atGetIn);    // 0xA3EE4A07279BB9DB
bool IS_PED_IN_ANY_PLANE(Ped ped);                                 // 0x5FFF4CFC74D8FB80
bool IS_PED_IN_ANY_HELI(Ped ped);                                  // 0x298B91AE825E5705
bool IS_PED_IN_ANY_BOAT(Ped ped);                                  // 0x2E0E1C2B4F6CB339
bool IS_PED_IN_ANY_TRAIN(Ped ped);                                 // 0x6F972C1AB75A1ED0
float GET_ENTITY_SPEED(Entity entity);                             // 0xD5037BA82E12416F
bool IS_ENTITY_IN_AIR(Entity entity);                              // 0x886E37EC497200B6
bool IS_VEHICLE_ON_ALL_WHEELS(Vehicle vehicle);                    // 0xB104CD1BABF302E2
void SET_VEHICLE_FORWARD_SPEED(Vehicle vehicle, float speed);      // 0xAB54A438726D25D5
bool IS_CONTROL_PRESSED(std::int32_t group, std::int32_t control); // 0xF3A21BCD95725A4A
void DISABLE_CONTROL_ACTION(std::int32_t group, std::int32_t control,
                            bool disable);                                    // 0xFE99B66D079CF6BC
void ANIMPOSTFX_PLAY(const char* effect, std::int32_t duration, bool looped); // 0x2206BF9A37B7F724
void PLAY_SOUND_FRONTEND(std::int32_t soundId, const char* sound, const char* soundSet,
                         bool p3);                                     // 0x67C540AA08E4A6F5
void GET_SCREEN_RESOLUTION(std::int32_t* width, std::int32_t* height); // 0x888D57E407E63624
void SET_TEXT_FONT(std::int32_t font);                                 // 0x66E0276CC5F6B9DA
void SET_TEXT_SCALE(float scale, float size);                          // 0x07C837F9A01C34C9
void SET_TEXT_COLOUR(std::int32_t red, std::int32_t green, std::int32_t blue,
                     std::int32_t alpha);   // 0xBE6B23FFA53FB442
void SET_TEXT_WRAP(float start, float end); // 0x63145D9C883A1A70
void SET_TEXT_CENTRE(bool centre);          // 0xC02F4DBFB51D988B
void SET_TEXT_DROPSHADOW(std::int32_t distance, std::int32_t red, std::int32_t green,
                         std::int32_t blue, std::int32_t alpha); // 0x465C84BC39F1C351
void SET_TEXT_EDGE(std::int32_t p0, std::int32_t red, std::int32_t green, std::int32_t blue,
                   std::int32_t alpha);                                    // 0x441603240D202FA6
void BEGIN_TEXT_COMMAND_DISPLAY_TEXT(const char* label);                   // 0x25FBB336DF1804CB
void ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(const char* text);           // 0x6C188BE134E074AA
void END_TEXT_COMMAND_DISPLAY_TEXT(float x, float y);                      // 0xCD015E5BB0D96A57
void BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(const char* label); // 0x521FB041D93DD0E4
std::int32_t END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(float x,
                                                             float y); // 0x9040DFB09BE75706
float GET_RENDERED_CHARACTER_HEIGHT(float size, std::int32_t font);    // 0xDB88A37483346780
void DRAW_RECT(float x, float y, float width, float height, std::int32_t red, std::int32_t green,
               std::int32_t blue, std::int32_t alpha);   // 0x3A618A217E5154F0
void BEGIN_TEXT_COMMAND_THEFEED_POST(const char* label); // 0x202709F4C58A0424
std::int32_t END_TEXT_COMMAND_THEFEED_POST_TICKER(bool blink,
                                                  bool showInBrief); // 0x2ED7843F8F801023
