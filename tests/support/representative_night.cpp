#include "support/representative_night.hpp"

#include <string>

#include "data/extended_text.hpp"
#include "support/game_fixture.hpp"
#include "wall/wall_record.hpp"

namespace ghetto::testing {

namespace {

std::string oneLiners() {
  std::string text;
  for (int i = 1; i <= 6; ++i) text += "`2one-liner number " + std::to_string(i) + "\r\n";
  return text;
}

}  // namespace

std::vector<PlayerRecord> representativePlayers() {
  std::vector<PlayerRecord> records;

  PlayerRecord saver = human("Penny Saver", 1);  // no news file yet: created with header
  saver.setSafeGold(real6FromText("1000"));
  records.push_back(saver);

  PlayerRecord boss = human("Big Tony", 2);  // raided (roll 4) and kept (3000 >= 1500)
  boss.setIsBoss(1);
  boss.setInLounge(1);
  boss.setBossDays(9);
  boss.setScore(3000);
  records.push_back(boss);

  PlayerRecord employer = human("Sly", 3);  // thief and prostitute both working
  employer.setThiefDaysLeft(6);
  employer.setHasThief(1);
  employer.setHasProstitute(1);
  employer.setProstituteNightsLeft(7);
  records.push_back(employer);

  PlayerRecord tagger = npc("Ghost Tagger", -1);  // the wall's author; climbs four levels
  tagger.setScore(5000);
  tagger.setSafeGold(real6FromText("2000"));
  records.push_back(tagger);

  records.push_back(human("Nobody", 5));

  // A second player of the first one's number: a second notice to the news file the night made.
  PlayerRecord twin = human("Penny Twin", 1);
  twin.setSafeGold(real6FromText("500"));
  records.push_back(twin);

  PlayerRecord climber = npc("Late Climber", -2);  // more town news, records after the first
  climber.setScore(5000);
  records.push_back(climber);
  return records;
}

void writeRepresentativeNight(MemoryFileSystem& files) {
  files.addFile("/game/ghettime.dat", "2000\r\n");  // stale: the pass is due
  files.addFile("/game/data/ghetto.dat", recordBytes(representativePlayers()));
  files.addFile("/game/data/boss.dat", "The mark\r\n1500\r\n");
  files.addFile("/game/data/1line.dat", oneLiners());
  // An end-of-file mark: the append cuts it off first.
  files.addFile("/game/data/robv3.dat",
                std::string("`5[`oPersonal News`5]\r\n\r\nold news\r\n\x1a"));
  // No raid notice file for the boss yet: the raid's first line creates it, the second appends.
  files.addFile("/game/bionews.dat", "town news so far\r\n");
  WallRecord entry;
  entry.setFlag(1);
  entry.setAuthor("`0Someone`9:");
  entry.setOneLiner("first!");
  files.addFile("/game/wall.dat", std::string(entry.bytes.begin(), entry.bytes.end()));
}

}  // namespace ghetto::testing
