-- The notice the loading panel shows once the content is current. The content server holds a
-- newer text (server-scripts/loading/notice.lua), so a shown server text proves the update.
return { text = "timetable of the packaged build" }
