// The status panel's text buffers and the helpers the time bar and scoring share with the
// game screen.
#pragma once

struct PanelTexts {
    char scoreText[7];
    char wormsText[2];
    char applesText[4];
    char pictureText[3];
    char tempoText[3];
    char hourText[3];
    char minuteText[3];
};
extern PanelTexts panel;

inline constexpr const char* kBestListMessage = " ! Du bist in der Bestenliste !";
inline constexpr const char* kBestOfAllMessage = " ! BESTER Spieler aller Zeiten !";

// Score, worms, apples, picture and tempo into their buffers.
void convertPanelValues();
// Score, worms, apples, picture and tempo at their places, light red in the 8x8 font.
void drawPanelNumbers();
// Hour, colon and minute at their places, in the colour and font in effect.
void drawClockText();
// One of the two best-list messages in the panel's message area.
void drawBestListMessage(const char* text);
