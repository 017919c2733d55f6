// host/natives.h - one wrapper per game native the plug-in calls (hashes in host/native_list.h).
#pragma once
#include <cstdint>

using Entity = std::int32_t;
using Ped = std::int32_t;
using Vehicle = std::int32_t;

Ped PLAYER_PED_ID();
Vehicle GET_VEHICLE_PED_IS_USING(Ped ped);
Vehicle GET_PLAYERS_LAST_VEHICLE();
bool DOES_ENTITY_EXIST(Entity entity);
bool IS_PLAYER_DEAD(Ped ped);
bool IS_ENTITY_DEAD(Entity entity);
bool IS_PED_IN_VEHICLE(Ped ped, Vehicle vehicle, bool atGetIn);
bool IS_PED_IN_ANY_PLANE(Ped ped);
bool IS_PED_IN_ANY_HELI(Ped ped);
bool IS_PED_IN_ANY_BOAT(Ped ped);
bool IS_PED_IN_ANY_TRAIN(Ped ped);
float GET_ENTITY_SPEED(Entity entity);
bool IS_ENTITY_IN_AIR(Entity entity);
bool IS_VEHICLE_ON_ALL_WHEELS(Vehicle vehicle);
void SET_VEHICLE_FORWARD_SPEED(Vehicle vehicle, float speed);
bool IS_CONTROL_PRESSED(std::int32_t group, std::int32_t control);
void DISABLE_CONTROL_ACTION(std::int32_t group, std::int32_t control, bool disable);
void ANIMPOSTFX_PLAY(const char* effect, std::int32_t duration, bool looped);
void PLAY_SOUND_FRONTEND(std::int32_t soundId, const char* sound, const char* soundSet, bool p3);
void GET_SCREEN_RESOLUTION(std::int32_t* width, std::int32_t* height);
void SET_TEXT_FONT(std::int32_t font);
void SET_TEXT_SCALE(float scale, float size);
void SET_TEXT_COLOUR(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t alpha);
void SET_TEXT_WRAP(float start, float end);
void SET_TEXT_CENTRE(bool centre);
void SET_TEXT_DROPSHADOW(std::int32_t distance, std::int32_t red, std::int32_t green,
                         std::int32_t blue, std::int32_t alpha);
void SET_TEXT_EDGE(std::int32_t p0, std::int32_t red, std::int32_t green, std::int32_t blue,
                   std::int32_t alpha);
void BEGIN_TEXT_COMMAND_DISPLAY_TEXT(const char* label);
void ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(const char* text);
void END_TEXT_COMMAND_DISPLAY_TEXT(float x, float y);
void BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(const char* label);
std::int32_t END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(float x, float y);
float GET_RENDERED_CHARACTER_HEIGHT(float size, std::int32_t font);
void DRAW_RECT(float x, float y, float width, float height, std::int32_t red, std::int32_t green,
               std::int32_t blue, std::int32_t alpha);
void BEGIN_TEXT_COMMAND_THEFEED_POST(const char* label);
std::int32_t END_TEXT_COMMAND_THEFEED_POST_TICKER(bool blink, bool showInBrief);
