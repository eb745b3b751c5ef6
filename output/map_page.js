// The map page's script: draws the tracks, marked places and photos of the
// data element "hovi-data" with Leaflet, lists the tracks beside the map and
// shows a track's profile on a click. Every text goes onto the page as text
// (textContent, never as markup). When drawing is done, the root element
// tells what was drawn (data-lines, data-markers, ...), for the tests.
(function () {
  'use strict';

  // One colour per local day, in the order the days come.
  var DAY_COLOURS = ['#d62728', '#1f77b4', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf', '#8c564b', '#e377c2'];
  var root = document.documentElement;
  var data = JSON.parse(document.getElementById('hovi-data').textContent);

  function colourOfDay(day) {
    return DAY_COLOURS[day % DAY_COLOURS.length];
  }

  function element(tag, text, className) {
    var node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (className) node.className = className;
    return node;
  }

  function latLng(pair, at) {
    return L.latLng(pair[at] / 1e6, pair[at + 1] / 1e6);
  }

  function showNotice(text) {
    var notice = document.getElementById('notice');
    notice.textContent = notice.hidden ? text : notice.textContent + ' ' + text;
    notice.hidden = false;
  }

  var map = L.map('map', { preferCanvas: true, zoomControl: true });
  L.control.scale().addTo(map);
  map.attributionControl.setPrefix('');
  if (data.tiles) {
    var layer = L.tileLayer(data.tiles.url, { maxZoom: 19, crossOrigin: false });
    var link = document.createElement('a');
    if (data.tiles.osm) {
      link.href = 'https://www.openstreetmap.org/copyright';
      link.textContent = 'OpenStreetMap';
      layer.options.attribution = '\u00a9 ' + link.outerHTML + ' contributors';
    } else {
      layer.options.attribution = element('span', 'Tiles: ' + data.tiles.host).outerHTML;
    }
    layer.addTo(map);
    if (data.kind === 'file') {
      showNotice('Map tiles may be missing: tile servers refuse requests from a page opened as a file. '
        + '"hovi map" shows this map with its tiles.');
    }
  }

  document.getElementById('title').textContent = data.title;
  document.title = 'hovi map: ' + data.title;

  var bounds = L.latLngBounds([]);
  var counts = { lines: 0, markers: 0, waypoints: 0, photos: 0, tracks: 0 };
  var usedColours = {};
  var list = document.getElementById('tracks');
  var chosenItem = null;

  function drawEnd(point, colour, label) {
    var marker = L.circleMarker(latLng(point, 0), { radius: 6, color: colour, weight: 3, fillColor: '#fff',
      fillOpacity: 1 });
    marker.bindTooltip(element('span', label + ' ' + point[2]));
    marker.addTo(map);
    counts.markers++;
  }

  function drawProfile(track) {
    var figure = document.getElementById('profile');
    var canvas = document.getElementById('profile-canvas');
    var context = canvas.getContext('2d');
    var p = track.profile;
    var n = p.d.length;
    context.clearRect(0, 0, canvas.width, canvas.height);
    figure.hidden = false;
    var total = Math.max(p.d[n - 1], 1);
    function plot(values, scale, colour) {
      var low = Infinity, high = -Infinity;
      for (var i = 0; i < n; i++) {
        if (values[i] < low) low = values[i];
        if (values[i] > high) high = values[i];
      }
      var span = Math.max(high - low, 1);
      context.strokeStyle = colour;
      context.beginPath();
      for (var k = 0; k < n; k++) {
        var x = p.d[k] / total * (canvas.width - 1);
        var y = canvas.height - 2 - (values[k] - low) / span * (canvas.height - 4);
        if (k === 0) context.moveTo(x, y); else context.lineTo(x, y);
      }
      context.stroke();
      return [low * scale, high * scale];
    }
    var elevation = plot(p.e, 1, '#2a7a2a');
    var speed = plot(p.v, 0.1, '#1f4fb4');
    document.getElementById('profile-caption').textContent = 'Track ' + track.number
      + ': elevation ' + elevation[0] + ' to ' + elevation[1] + ' m (green), speed up to '
      + speed[1].toFixed(1) + ' km/h (blue), over ' + (total / 1000).toFixed(2) + ' km';
    root.setAttribute('data-profile', String(track.number));
  }

  data.tracks.forEach(function (track) {
    var trackBounds = L.latLngBounds([]);
    var colour = colourOfDay(track.lines.length ? track.lines[0].day : 0);
    track.lines.forEach(function (line) {
      var points = [];
      for (var i = 0; i < line.ll.length; i += 2) points.push(latLng(line.ll, i));
      var lineColour = colourOfDay(line.day);
      usedColours[lineColour] = true;
      L.polyline(points, { color: lineColour, weight: 4, opacity: 0.85 }).addTo(map);
      trackBounds.extend(points);
      counts.lines++;
    });
    drawEnd(track.first, colour, 'Track ' + track.number + ' start');
    drawEnd(track.last, '#000', 'Track ' + track.number + ' end');
    trackBounds.extend(latLng(track.first, 0));
    bounds.extend(trackBounds);

    var item = element('li');
    item.style.borderLeftColor = colour;
    item.appendChild(element('div', 'Track ' + track.number + '  ' + track.date + '  ' + track.start + ' to '
      + track.end));
    item.appendChild(element('div', track.duration + '  ' + track.distance + '  top ' + track.top + '  '
      + track.points + ' points', 'figures'));
    item.addEventListener('click', function () {
      if (chosenItem) chosenItem.classList.remove('chosen');
      chosenItem = item;
      item.classList.add('chosen');
      map.fitBounds(trackBounds.pad(0.05));
      drawProfile(track);
    });
    list.appendChild(item);
    counts.tracks++;
  });

  data.waypoints.forEach(function (place) {
    var marker = L.circleMarker(latLng(place, 0), { radius: 7, color: '#222', weight: 2, fillColor: '#ffd700',
      fillOpacity: 1 });
    marker.bindTooltip(element('span', 'Marked ' + place[2]));
    marker.addTo(map);
    bounds.extend(marker.getLatLng());
    counts.markers++;
    counts.waypoints++;
  });

  data.photos.forEach(function (photo) {
    var at = L.latLng(photo.lat / 1e6, photo.lon / 1e6);
    var box = element('div', undefined, 'hovi-photo');
    var link = element('a');
    link.href = photo.href;
    link.target = '_blank';
    link.rel = 'noopener noreferrer';
    if (photo.preview) {
      var image = element('img');
      image.src = photo.preview;
      image.alt = photo.name;
      link.appendChild(image);
    }
    link.appendChild(element('span', photo.name));
    box.appendChild(link);
    var marker = L.marker(at, { icon: L.divIcon({ className: 'hovi-photo-icon', html: '',
      iconSize: [14, 14] }), title: photo.name });
    marker.bindPopup(box);
    marker.addTo(map);
    bounds.extend(at);
    counts.photos++;
  });

  if (data.photosWithout > 0) {
    showNotice(data.photosWithout + (data.photosWithout === 1 ? ' photo carries' : ' photos carry')
      + ' no position and is not on the map.');
  }
  if (data.tracks.length === 0 && data.photos.length === 0) {
    showNotice('No points to show: ' + data.title + ' holds no track points.');
    root.setAttribute('data-empty', 'yes');
    map.setView([0, 0], 2);
  } else {
    map.fitBounds(bounds.pad(0.05), { maxZoom: 17 });
  }

  // "#track=N" in the address opens with track N chosen.
  var asked = /^#track=(\d+)$/.exec(window.location.hash);
  if (asked && list.children[Number(asked[1]) - 1]) list.children[Number(asked[1]) - 1].click();

  root.setAttribute('data-lines', String(counts.lines));
  root.setAttribute('data-markers', String(counts.markers));
  root.setAttribute('data-waypoints', String(counts.waypoints));
  root.setAttribute('data-photos', String(counts.photos));
  root.setAttribute('data-tracks', String(counts.tracks));
  root.setAttribute('data-colours', String(Object.keys(usedColours).length));
  root.setAttribute('data-tiles', data.tiles ? 'on' : 'none');
  // From the start of the page's navigation to the last line drawn.
  root.setAttribute('data-draw-ms', String(Math.round(performance.now())));
  root.setAttribute('data-drawn', 'yes');
})();
