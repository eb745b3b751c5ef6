#pragma once
// When this program was built, as the compiler tells it: "Aug 30 2009" and "13:33:05".

const char* buildDate();
const char* buildTime();
